// How a PC display shows an attribute byte, in terms a terminal can draw.
#pragma once

#include <cstdint>

namespace pc {

struct CellStyle {
  int foreground = 7;  // colour number, PC order (0 black, 1 blue, ... 15 white)
  int background = 0;  // 0-7
  bool bold = false;
  bool blink = false;
  bool underline = false;
  bool reverse = false;
  bool invisible = false;  // the character is not shown at all
  bool operator==(const CellStyle&) const = default;
};

// A colour display (mode 3): foreground in bits 0-3, background in bits 4-6,
// blink in bit 7. A terminal with only 8 colours draws a bright foreground
// (8-15) bold in its base colour.
CellStyle ColourStyle(std::uint8_t attribute, bool sixteen_colours);

// A monochrome display (mode 7): 07h normal, 0Fh bright, 70h reverse, 01h
// underline, 00h/08h/80h/88h nothing shown; bit 3 bright, bit 7 blink. The
// colours are left at 7 on 0 (the terminal draws no colours then).
CellStyle MonochromeStyle(std::uint8_t attribute);

// The ANSI (terminal) number of a PC colour: the PC counts blue, green, red
// upwards, ANSI red, green, blue.
int AnsiColour(int pc_colour);

}  // namespace pc
