// How one screen cell (character, attribute) is drawn with ncursesw.
#pragma once

#include <ncurses.h>

#include <cstdint>

namespace pc::terminal {

enum class ColourMode {
  kMonochrome,  // no colours: bold, underline, reverse, blink
  kEight,       // 8 colours: a bright foreground is drawn bold
  kSixteen,
};

// The colour pair that draws ANSI foreground `fg` on ANSI background `bg`.
// Pair 0 is left alone: ncurses draws it in the terminal's default colours,
// which need not be light grey on black.
inline short PairOf(int ansi_fg, int ansi_bg) { return static_cast<short>(1 + ansi_fg * 8 + ansi_bg); }

// Pairs the colour mode needs. With 8 colours a terminal often has 64 pairs,
// one short: the last one, light grey on light grey, is then drawn as a blank
// on light grey, which looks the same.
constexpr int kPairsForSixteen = 129;
constexpr int kPairsForEight = 64;

class CellPainter {
 public:
  // Decides the glyph and the rendition of every code and attribute. Call
  // once the screen is set up (the line-drawing set is known only then) and
  // the colour pairs of `mode` are initialised.
  void Prepare(bool utf8, ColourMode mode);
  void Paint(std::uint8_t character, std::uint8_t attribute, cchar_t* out) const;

 private:
  struct Glyph {
    wchar_t ch = L' ';
    attr_t extra = A_NORMAL;  // A_ALTCHARSET for the line-drawing set
  };
  struct Rendition {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    bool invisible = false;
  };
  Glyph glyphs_[256];
  Rendition renditions_[256];
};

// Sets up the colour pairs `mode` needs (start_color has been called).
void InitColourPairs(ColourMode mode);

}  // namespace pc::terminal
