/*
 * Checks how a PC text attribute byte becomes a terminal cell style: in 16 or 8 colours, in
 * monochrome, and through the PC to ANSI colour order. As the cases show, the low nibble is the
 * foreground and the high nibble the background, with bit 7 as blink once a background is shown:
 * 0x1E gives yellow 14 on blue 1, and 0xF0 gives a blinking 0 on 7.
 */
#include "pc/terminal/display_style.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

// Fields not set here keep what a default CellStyle gives them, and the comparison sees those too.
CellStyle Style(int fg, int bg, bool bold = false, bool blink = false) {
  CellStyle s;
  s.foreground = fg;
  s.background = bg;
  s.bold = bold;
  s.blink = blink;
  return s;
}

TEST(DisplayStyle, ColourAttributes) {
  struct Case {
    std::uint8_t attribute;
    bool sixteen;
    CellStyle style;
  } cases[] = {
      {0x07, true, Style(7, 0)},
      {0x4F, true, Style(15, 4)},               // white on red
      {0x1E, true, Style(14, 1)},               // yellow on blue
      {0xF0, true, Style(0, 7, false, true)},   // blink, black on light grey
      {0x4F, false, Style(7, 4, true)},         // 8 colours: white is bold light grey
      {0x08, false, Style(0, 0, true)},         // dark grey is bold black
      {0x8C, false, Style(4, 0, true, true)},   // blinking light red
      {0x70, false, Style(0, 7)},
  };
  // With 8 colours a bright foreground loses bit 3 and becomes bold: 0x4F's 15 turns into bold 7,
  // and 0x8C's 12 into bold 4 that also blinks.
  for (const Case& c : cases) {
    EXPECT_EQ(ColourStyle(c.attribute, c.sixteen), c.style)
        << "attribute " << std::hex << int{c.attribute} << (c.sixteen ? " 16" : " 8") << " colours";
  }
}

TEST(DisplayStyle, MonochromeAttributes) {
  struct Case {
    std::uint8_t attribute;
    bool bold, blink, underline, reverse, invisible;
  } cases[] = {
      {0x07, false, false, false, false, false}, {0x0F, true, false, false, false, false},
      {0x70, false, false, false, true, false},  {0xF0, false, true, false, true, false},
      {0x78, true, false, false, true, false},   {0x01, false, false, true, false, false},
      {0x09, true, false, true, false, false},   {0x00, false, false, false, false, true},
      {0x08, false, false, false, false, true},  {0x80, false, false, false, false, true},
      {0x88, false, false, false, false, true},  {0x87, false, true, false, false, false},
      {0x4F, true, false, false, false, false},  {0x11, false, false, false, false, false},
  };
  // Foreground 1 underlines (0x01, 0x09); foreground 0 on background 7 reverses (0x70, 0x78,
  // 0xF0); foreground 0 on background 0 is invisible whatever bits 3 and 7 hold; 0x11 sets
  // nothing.
  for (const Case& c : cases) {
    CellStyle s = MonochromeStyle(c.attribute);
    SCOPED_TRACE(testing::Message() << "attribute " << std::hex << int{c.attribute});
    EXPECT_EQ(s.bold, c.bold);
    EXPECT_EQ(s.blink, c.blink);
    EXPECT_EQ(s.underline, c.underline);
    EXPECT_EQ(s.reverse, c.reverse);
    EXPECT_EQ(s.invisible, c.invisible);
  }
}

TEST(DisplayStyle, PcColoursToAnsi) {
  // black blue green cyan red magenta brown grey, then the bright ones
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(AnsiColour(c), ansi[c]) << "colour " << c;
}

}  // namespace
}  // namespace pc
