// How one screen cell (character, attribute) looks on a terminal: its glyph
// (UTF-8, or a character of the terminal's line-drawing set, or an ASCII
// stand-in) and its rendition (colours, bold, underline, blink, reverse).
#pragma once

#include <cstdint>
#include <string>

namespace pc::terminal {

enum class ColourMode {
  kMonochrome,  // no colours: bold, underline, reverse, blink
  kEight,       // 8 colours: a bright foreground is drawn bold
  kSixteen,
};

// Rendition flags, in the order of the SGR parameters 1, 4, 5 and 7.
constexpr std::uint8_t kBold = 1, kUnderline = 2, kBlink = 4, kReverse = 8;
// Colours: ANSI 0-15, or kDefaultColour for the terminal's own.
constexpr int kDefaultColour = -1;

struct Style {
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  std::uint8_t flags = 0;
  bool operator==(const Style&) const = default;
};

struct Glyph {
  char text[4] = {' '};
  std::uint8_t length = 1;
  bool line_drawing = false;  // a character of the line-drawing set (between smacs and rmacs)
};

// What a cell looks like, as one number: two cells that look the same on
// the terminal have the same look, whatever their bytes. The low byte is the
// glyph (20h for every blank, a printable ASCII character's own code for
// it, else the first character code drawn that way), then the style.
using Look = std::uint32_t;
constexpr Look kUnknownLook = 0xFFFFFFFFu;  // a cell whose look is not known
constexpr std::uint8_t kBlankGlyph = 0x20;

constexpr Look MakeLook(std::uint8_t glyph, const Style& style) {
  return glyph | static_cast<Look>(style.fg + 1) << 8 | static_cast<Look>(style.bg + 1) << 13 |
         static_cast<Look>(style.flags) << 18;
}
constexpr std::uint8_t GlyphOf(Look look) { return static_cast<std::uint8_t>(look & 0xFF); }
constexpr Style StyleOf(Look look) {
  return Style{static_cast<int>((look >> 8) & 0x1F) - 1, static_cast<int>((look >> 13) & 0x1F) - 1,
               static_cast<std::uint8_t>((look >> 18) & 0x0F)};
}
// A blank as erasing leaves it with colours `fg` on `bg`. (Terminals differ
// in the foreground they keep for an erased cell; nobody sees it.)
constexpr Look ErasedLook(int fg, int bg) { return MakeLook(kBlankGlyph, Style{fg, bg, 0}); }
// The style of a look as one number, for comparing styles quickly.
constexpr Look StyleBitsOf(Look look) { return look & ~Look{0xFF}; }
// Whether the look is a blank as erasing leaves it, in some colours.
constexpr bool IsErasedLook(Look look) { return (look & ~(Look{0x3FF} << 8)) == kBlankGlyph; }
// Whether both its colours are the terminal's own.
constexpr bool HasDefaultColours(Look look) { return (look & (Look{0x3FF} << 8)) == 0; }

class CellPainter {
 public:
  // Decides the glyph and the rendition of every code and attribute.
  // `acsc` is the terminal's line-drawing map (pairs of a VT100 line-drawing
  // character and the terminal's own), empty when it has none.
  void Prepare(bool utf8, ColourMode mode, const std::string& acsc);

  Look LookOf(std::uint8_t character, std::uint8_t attribute) const {
    return (invisible_[attribute] ? kBlankGlyph : canonical_[character]) | style_[attribute];
  }
  const Glyph& GlyphAt(std::uint8_t glyph) const { return glyphs_[glyph]; }
  // Whether the glyph is a printable ASCII character or the blank: its text
  // is then its number, one byte, and not of the line-drawing set.
  static constexpr bool IsPlain(std::uint8_t glyph) { return glyph >= 0x20 && glyph < 0x7F; }

 private:
  Glyph glyphs_[256];
  std::uint8_t canonical_[256] = {};
  bool invisible_[256] = {};
  Look style_[256] = {};  // the look of the attribute without its glyph
};

}  // namespace pc::terminal
