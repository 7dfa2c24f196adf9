// The setup utility's direct video writer: attribute composition, rectangle
// fills and cursor placement.
//
// Unlike the window library's primitives, positions here come column first,
// then row (both absolute and 1-based), rectangles as (left, top, right,
// bottom), and the row pitch is fixed at 80 cells. On a CGA every stored byte
// waits for the display's retrace; every other display is written at full
// speed.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/counted_string.h"

namespace setupkit {

// The kit's state, fixed by InitScreenKit and only read afterwards.
struct ScreenKitState {
  std::uint16_t VideoSegment = 0xB800;  // B000h in mode 7
  std::uint16_t ScreenBase = 0;         // cell (1, 1): display page 0
  bool SnowCheck = false;               // a CGA: pace every byte by the retrace
};
const ScreenKitState& ScreenKit();

// The low 8 bits of (background shl 4) or foreground. No blink handling: a
// background of 8-15 sets the blink bit, a foreground of 16 or more spills
// into the background bits.
constexpr std::uint8_t ComposeAttr(int foreground, int background) {
  return static_cast<std::uint8_t>(((background << 4) | foreground) & 0xFF);
}

// count copies of the character; 0 (or less) gives the empty string, and a
// count above 80 gives a single copy.
pc::CountedString<80> RepeatChar(int count, int character);

// Text running past column 80 goes on in the first cells of the next row.
// The characters change, the attributes stay.
void WriteChars(int column, int row, std::string_view text);
// The characters, each with attr.
void WriteCharsAttr(int column, int row, int attr, std::string_view text);
// The attribute bytes of count consecutive cells; the characters stay.
void WriteAttrs(int column, int row, int attr, int count);

// Nothing happens when top > bottom.
void FillAttrBox(int left, int top, int right, int bottom, int foreground, int background);
void FillBox(int left, int top, int right, int bottom, int foreground, int background, int character);
// Blanks; a right edge beyond column 80 is taken as 80.
void ClearBox(int left, int top, int right, int bottom, int foreground, int background);

// The console's MoveCursor under the kit's convention: (column, row) in the
// current text window.
void PlaceCursor(int column, int row);

// The kit's start-up: where video memory lies and whether it needs snow
// avoidance.
void InitScreenKit();
// An EGA, MCGA or VGA answers one of the three BIOS probes.
bool IsEgaClass();
// Resets the mouse driver when one is hooked into interrupt 33h.
void ResetMouseDriver();

}  // namespace setupkit
