#include "pc/terminal/cells.h"

#include <cstring>
#include <iterator>
#include <cwchar>

#include "pc/cp437.h"
#include "pc/terminal/display_style.h"

namespace pc::terminal {
namespace {

// The VT100 line-drawing character for a code, 0 for none. The set has
// single lines only, so double and mixed lines are drawn single: the frames
// keep their shape.
char LineDrawing(std::uint8_t code) {
  switch (code) {
    case 0xB3: case 0xBA: return 'x';
    case 0xC4: case 0xCD: return 'q';
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return 'l';
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: return 'k';
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: return 'm';
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: return 'j';
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return 't';
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return 'u';
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return 'w';
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return 'v';
    case 0xC5: case 0xCE: case 0xD8: case 0xD7: return 'n';
    case 0xB0: case 0xB1: case 0xB2: return 'a';
    case 0xDB: return '0';
    case 0x04: return '`';
    case 0x07: case 0xF9: case 0xFA: return '~';
    case 0x18: case 0x1E: return '-';
    case 0x19: case 0x1F: return '.';
    case 0x10: case 0x1A: return '+';
    case 0x11: case 0x1B: return ',';
    case 0x9C: return '}';
    case 0xE3: return '{';
    case 0xF1: return 'g';
    case 0xF2: return 'z';
    case 0xF3: return 'y';
    case 0xF8: return 'f';
    default: return 0;
  }
}

// The terminal's character for a VT100 line-drawing character, 0 when its
// map has none.
char Mapped(const std::string& acsc, char vt100) {
  for (std::size_t k = 0; k + 1 < acsc.size(); k += 2) {
    if (acsc[k] == vt100) return acsc[k + 1];
  }
  return 0;
}

void SetText(Glyph& g, const char* text) {
  std::size_t n = std::strlen(text);
  if (n > sizeof g.text) n = sizeof g.text;
  std::memcpy(g.text, text, n);
  g.length = static_cast<std::uint8_t>(n);
}

}  // namespace

void CellPainter::Prepare(bool utf8, ColourMode mode, const std::string& acsc) {
  struct Seen {
    std::uint64_t key = 0;
    std::uint8_t code = 0;
    bool used = false;
  } seen[512];
  for (int code = 0; code < 256; ++code) {
    auto c = static_cast<std::uint8_t>(code);
    Glyph& g = glyphs_[code];
    g = Glyph{};
    char ascii[2] = {Cp437Ascii(c), '\0'};
    if (code == 0x00 || code == 0x20 || code == 0xFF) {
      // blank (the no-break space too)
    } else if (code > 0x20 && code < 0x7F) {
      ascii[0] = static_cast<char>(code);
      SetText(g, ascii);
    } else if (utf8) {
      // Anything the locale would not draw one cell wide is drawn as its
      // ASCII stand-in, so no row ever shifts.
      bool one_cell = wcwidth(static_cast<wchar_t>(Cp437ToUnicode(c))) == 1;
      SetText(g, one_cell ? Cp437Utf8(c) : ascii);
    } else if (char mapped = Mapped(acsc, LineDrawing(c)); mapped != 0 && LineDrawing(c) != 0) {
      g.text[0] = mapped;
      g.line_drawing = true;
    } else {
      SetText(g, ascii);
    }
    CellStyle cs = mode == ColourMode::kMonochrome ? MonochromeStyle(c) : ColourStyle(c, mode == ColourMode::kSixteen);
    Style style;
    if (cs.bold) style.flags |= kBold;
    if (cs.underline) style.flags |= kUnderline;
    if (cs.blink) style.flags |= kBlink;
    if (cs.reverse) style.flags |= kReverse;
    if (mode != ColourMode::kMonochrome) {
      style.fg = AnsiColour(cs.foreground);
      style.bg = AnsiColour(cs.background);
    }
    invisible_[code] = cs.invisible;
    style_[code] = MakeLook(0, style);
  }
  // Codes drawn alike share one glyph number: the blanks 20h's, the codes
  // drawn as a printable ASCII character that character's (so that such a
  // glyph number is its own one-byte text), any other the first code's.
  const auto share = [&](int code) {
    const Glyph& g = glyphs_[code];
    std::uint64_t key = std::uint64_t{g.length} << 32 | std::uint64_t{g.line_drawing} << 40;
    for (int k = 0; k < g.length; ++k) key |= std::uint64_t{static_cast<std::uint8_t>(g.text[k])} << (8 * k);
    const std::uint64_t blank_key = std::uint64_t{1} << 32 | ' ';
    if (key == blank_key) {
      canonical_[code] = kBlankGlyph;
      return;
    }
    std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> 55);  // 512 slots
    while (seen[slot].used && seen[slot].key != key) slot = (slot + 1) % std::size(seen);
    if (!seen[slot].used) seen[slot] = {key, static_cast<std::uint8_t>(code), true};
    canonical_[code] = seen[slot].code;
  };
  for (int code = 0x20; code < 0x7F; ++code) share(code);
  for (int code = 0; code < 0x20; ++code) share(code);
  for (int code = 0x7F; code < 0x100; ++code) share(code);
}

}  // namespace pc::terminal
