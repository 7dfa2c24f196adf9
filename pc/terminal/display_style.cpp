#include "pc/terminal/display_style.h"

namespace pc {

CellStyle ColourStyle(std::uint8_t attribute, bool sixteen_colours) {
  CellStyle style;
  style.foreground = attribute & 0x0F;
  style.background = (attribute >> 4) & 0x07;
  style.blink = (attribute & 0x80) != 0;
  if (!sixteen_colours && style.foreground >= 8) {
    style.foreground -= 8;
    style.bold = true;
  }
  return style;
}

CellStyle MonochromeStyle(std::uint8_t attribute) {
  CellStyle style;
  int foreground = attribute & 0x07;
  int background = (attribute >> 4) & 0x07;
  if (foreground == 0 && (background == 0 || background == 7)) {
    // Black on black shows nothing, whatever the bright and blink bits say;
    // black on light grey is the display's reverse video.
    if (background == 0) {
      style.invisible = true;
      return style;
    }
    style.reverse = true;
  } else if (foreground == 1 && background == 0) {
    style.underline = true;
  }
  style.bold = (attribute & 0x08) != 0;
  style.blink = (attribute & 0x80) != 0;
  return style;
}

int AnsiColour(int pc_colour) {
  // Swap the blue and red bits, keep green and bright.
  return (pc_colour & 0x0A) | ((pc_colour & 1) << 2) | ((pc_colour & 4) >> 2);
}

}  // namespace pc
