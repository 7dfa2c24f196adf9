// The mouse driver, interrupt 33h.
//
// Positions are in driver units, 8 per text cell (0..639 across, 0..199
// down). A terminal cannot move the pointer, so function 04h records a
// reference: from then on function 03h reports the position that was set plus
// how far the pointer has moved, in cells, since. The wheel counts as the
// pointer moving two rows up or down. The first report of the pointer only
// tells where it is. Each press of a button is reported by one read, also
// when it was let go before it (a key from the keyboard forgets it): a lost
// release report never keeps a button down.
#pragma once

#include "pc/bios.h"

namespace pc {

// Interrupt vector 33h lives at 0000:00CCh (offset word, then segment word);
// it is zero when no driver is installed. When one is, the first byte of its
// entry point is not CFh (a bare IRET).
constexpr std::uint16_t kMouseVectorOffset = 0x00CC;

// Interrupt 33h. Provided functions (in AX):
//   0000h reset: AX = FFFFh and BX = 2 when a mouse is present, else AX = 0;
//         the position goes to the middle of the screen
//   0003h buttons and position: BX buttons pressed (bit 0 left, bit 1 right),
//         CX column, DX row, in driver units
//   0004h set position: CX column, DX row, in driver units
void Int33(Regs& r);

}  // namespace pc
