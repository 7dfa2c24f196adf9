#include "pc/terminal_cells.h"

#include <cwchar>

#include "pc/cp437.h"
#include "pc/display_style.h"

namespace pc::terminal {
namespace {

// The line-drawing set has single lines only, so double and mixed lines are
// drawn single: the frames keep their shape. Read at run time: the ACS_
// values are filled in when the screen is set up.
chtype LineDrawing(std::uint8_t code) {
  switch (code) {
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return ACS_ULCORNER;
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: return ACS_URCORNER;
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: return ACS_LLCORNER;
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: return ACS_LRCORNER;
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return ACS_LTEE;
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return ACS_RTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return ACS_TTEE;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return ACS_BTEE;
    case 0xC5: case 0xCE: case 0xD8: case 0xD7: return ACS_PLUS;
    case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0xDB: return ACS_BLOCK;
    case 0x04: return ACS_DIAMOND;
    case 0x07: case 0xF9: case 0xFA: return ACS_BULLET;
    case 0x18: case 0x1E: return ACS_UARROW;
    case 0x19: case 0x1F: return ACS_DARROW;
    case 0x10: case 0x1A: return ACS_RARROW;
    case 0x11: case 0x1B: return ACS_LARROW;
    case 0x9C: return ACS_STERLING;
    case 0xE3: return ACS_PI;
    case 0xF1: return ACS_PLMINUS;
    case 0xF2: return ACS_GEQUAL;
    case 0xF3: return ACS_LEQUAL;
    case 0xF8: return ACS_DEGREE;
    default: return 0;
  }
}

}  // namespace

void InitColourPairs(ColourMode mode) {
  if (mode == ColourMode::kMonochrome) return;
  int foregrounds = mode == ColourMode::kSixteen ? 16 : 8;
  for (int fg = 0; fg < foregrounds; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      short pair = PairOf(fg, bg);
      if (pair < COLOR_PAIRS) init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
    }
  }
}

void CellPainter::Prepare(bool utf8, ColourMode mode) {
  for (int code = 0; code < 256; ++code) {
    auto c = static_cast<std::uint8_t>(code);
    Glyph& g = glyphs_[code];
    g = Glyph{};
    if (code >= 0x20 && code < 0x7F) {
      g.ch = static_cast<wchar_t>(code);
    } else if (utf8) {
      auto wc = static_cast<wchar_t>(Cp437ToUnicode(c));
      // The no-break space and anything the locale would not draw one cell
      // wide are drawn as their ASCII stand-in, so no row ever shifts.
      g.ch = (code == 0xFF || wcwidth(wc) != 1) ? static_cast<wchar_t>(Cp437Ascii(c)) : wc;
    } else if (chtype acs = LineDrawing(c)) {
      g.ch = static_cast<wchar_t>(acs & A_CHARTEXT);
      g.extra = acs & A_ATTRIBUTES;
    } else {
      g.ch = static_cast<wchar_t>(Cp437Ascii(c));
    }

    Rendition& r = renditions_[code];
    r = Rendition{};
    CellStyle style = mode == ColourMode::kMonochrome ? MonochromeStyle(c) : ColourStyle(c, mode == ColourMode::kSixteen);
    r.invisible = style.invisible;
    if (style.bold) r.attrs |= A_BOLD;
    if (style.blink) r.attrs |= A_BLINK;
    if (style.underline) r.attrs |= A_UNDERLINE;
    if (style.reverse) r.attrs |= A_REVERSE;
    if (mode != ColourMode::kMonochrome) {
      int fg = AnsiColour(style.foreground), bg = AnsiColour(style.background);
      r.pair = PairOf(fg, bg);
      if (r.pair >= COLOR_PAIRS) {
        r.pair = PairOf(fg == 0 ? 1 : 0, bg);  // only ever same on same: nothing to see but the background
        r.invisible = true;
      }
    }
  }
}

void CellPainter::Paint(std::uint8_t character, std::uint8_t attribute, cchar_t* out) const {
  const Rendition& r = renditions_[attribute];
  wchar_t text[2] = {L' ', L'\0'};
  attr_t attrs = r.attrs;
  if (!r.invisible) {
    const Glyph& g = glyphs_[character];
    text[0] = g.ch;
    attrs |= g.extra;
  }
  setcchar(out, text, attrs, r.pair, nullptr);
}

}  // namespace pc::terminal
