#include "pc/cp437.h"
#include "pc/utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace pc {
namespace {

// Decodes only the first character; when DecodeUtf8 reports a length of zero or less the result is
// 0, so malformed text compares as code point 0.
char32_t CodePointOf(const char* s) {
  char32_t cp = 0;
  return pc::DecodeUtf8(s, cp) > 0 ? cp : 0;
}

TEST(Cp437, GlyphsOfTheCodes) {
  struct Case {
    std::uint8_t code;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x02, U'☻'}, {0x07, U'•'},  {0x0D, U'♪'}, {0x10, U'►'},
      {0x13, U'‼'}, {0x1C, U'∟'}, {0x1F, U'▼'}, {0x20, U' '},  {0x41, U'A'}, {0x7E, U'~'},
      {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9E, U'₧'}, {0xA9, U'⌐'},  {0xB0, U'░'}, {0xB1, U'▒'},
      {0xB2, U'▓'}, {0xB3, U'│'}, {0xBA, U'║'}, {0xBB, U'╗'},  {0xBC, U'╝'}, {0xC4, U'─'},
      {0xC8, U'╚'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xD8, U'╪'},  {0xDB, U'█'}, {0xDF, U'▀'},
      {0xE0, U'α'}, {0xE1, U'ß'}, {0xEE, U'ε'}, {0xF9, U'∙'},  {0xFA, U'·'}, {0xFE, U'■'},
      {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.code), c.glyph) << "code " << std::hex << int{c.code};
  }
}

TEST(Cp437, EveryCodeHasItsOwnPrintableGlyph) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    // Nothing that a terminal would take as a control character.
    EXPECT_TRUE(glyph >= 0x20 && !(glyph >= 0x7F && glyph < 0xA0)) << "code " << code;
    // Code 0 is left out because it shows as a space, the same glyph as 0x20.
    if (code != 0x00) {
      EXPECT_TRUE(seen.insert(glyph).second) << "glyph of code " << code << " used twice";
    }
  }
}

TEST(Cp437, Utf8IsTheGlyphEncoded) {
  EXPECT_STREQ(Cp437Utf8(0x41), "A");
  EXPECT_STREQ(Cp437Utf8(0x82), "\xC3\xA9");      // é
  EXPECT_STREQ(Cp437Utf8(0xCD), "\xE2\x95\x90");  // ═
  EXPECT_STREQ(Cp437Utf8(0x00), " ");
  for (int code = 0; code < 256; ++code) {
    const char* text = Cp437Utf8(static_cast<std::uint8_t>(code));
    // Three bytes cover every glyph here: 'A' takes one, 'é' two, '═' three.
    EXPECT_LE(std::strlen(text), 3u);
    EXPECT_EQ(CodePointOf(text), Cp437ToUnicode(static_cast<std::uint8_t>(code))) << "code " << code;
  }
}

TEST(Cp437, ReverseMapUndoesTheTable) {
  // Starts at 1 because code 0 shares the space with 0x20, and the next check pins the space to
  // 0x20.
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(code))), code);
  }
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
  // Code points that no code shows.
  for (char32_t none : {U'\0', U'\x01', U'\x1B', U'\x7F', U'€', U'\u0100', U'\U0001F600'}) {
    // -1 marks a code point no code shows, control characters included.
    EXPECT_EQ(UnicodeToCp437(none), -1) << std::hex << static_cast<unsigned>(none);
  }
}

TEST(Cp437, AsciiStandIns) {
  struct Case {
    std::uint8_t code;
    char ascii;
  } cases[] = {
      {0x00, ' '}, {0x41, 'A'}, {0x7E, '~'}, {0xC9, '+'}, {0xBB, '+'}, {0xC5, '+'}, {0xCD, '-'},
      {0xC4, '-'}, {0xBA, '|'}, {0xB3, '|'}, {0xB0, '#'}, {0xB2, '#'}, {0xDB, '#'}, {0x82, 'e'},
      {0x80, 'C'}, {0x99, 'O'}, {0xA4, 'n'}, {0x1A, '>'}, {0x18, '^'}, {0xFF, ' '}, {0xE3, '?'},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437Ascii(c.code), c.ascii) << "code " << std::hex << int{c.code};
  for (int code = 0; code < 256; ++code) {
    char ascii = Cp437Ascii(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << "code " << code;
  }
}

}  // namespace
}  // namespace pc
