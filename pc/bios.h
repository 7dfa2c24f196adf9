// BIOS services: video (interrupt 10h) and keyboard (interrupt 16h).
#pragma once

#include <cstdint>

namespace pc {

// The registers a software interrupt reads and answers in.
struct Regs {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  std::uint8_t al() const { return ax & 0xFF; }
  std::uint8_t ah() const { return ax >> 8; }
  std::uint8_t bl() const { return bx & 0xFF; }
  std::uint8_t bh() const { return bx >> 8; }
  std::uint8_t cl() const { return cx & 0xFF; }
  std::uint8_t ch() const { return cx >> 8; }
  std::uint8_t dl() const { return dx & 0xFF; }
  std::uint8_t dh() const { return dx >> 8; }
};

// Interrupt 10h. Provided services:
//   01h set cursor shape (CH start line, CL end line; start line 20h hides it)
//   02h set cursor position (DH row, DL column, counted from 0; BH page 0)
//   03h read cursor position and shape (DH, DL, CH, CL)
//   06h/07h scroll a rectangle up/down (AL lines, 0 = blank it; BH attribute
//           of the rows that come free; CH,CL upper left; DH,DL lower right)
//   0Fh current video mode (AL mode, AH columns, BH page)
//   1Ch video state buffer size (answers AL = 1Ch on the colour adapter)
//   12h alternate select (BL 32h answers AL = 12h on the colour adapter;
//       BL 10h, EGA information, changes CX and returns BH 0 there)
// On the monochrome adapter (mode 7) none of the three probes answers.
void Int10(Regs& r);

// Interrupt 16h, the keyboard. A key is a word: the character in the low
// byte, the scan code in the high byte; an extended key has character 0.
// Reading when no key is waiting waits for one (the screen is presented
// first, and no CPU is used while waiting).
bool BiosKeyWaiting();
std::uint16_t BiosReadKey();

// Pasted text. The keys of a paste the terminal marks as one reach only a
// line field being edited, which says so while it edits. A paste that finds
// no such field is dropped with one bell (pasted text never fires a hot
// letter); when the edit ends with the paste still arriving (the field full,
// a line end in the paste), the rest of it is dropped with one bell.
void AcceptPastedText(bool on);

}  // namespace pc
