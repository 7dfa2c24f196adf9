#include "docview/charset.h"

#include "pc/cp437.h"
#include "pc/utf8.h"

namespace docview {

namespace {

constexpr char kEllipsis[] = "...";

// The base letter of each character from U+00C0 to U+017F, for the Latin
// letters with a diacritic the PC set lacks ('?': none; the PC set's own
// letters are found before this table is looked at). A hand table rather
// than the C library's transliteration, which gives these only under some
// locales: what a document shows must not depend on the user's locale.
constexpr char kBaseLetters[] =
    "AAAAAA?CEEEEIIIIDNOOOOOxOUUUUYT?aaaaaa?ceeeeiiiidnooooo/ouuuuyty"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(sizeof kBaseLetters - 1 == 0x180 - 0xC0);

// Windows-1252's characters at 80h-9Fh, where ISO 8859-1 has control codes
// (0: unassigned).
constexpr char16_t kWindows1252High[32] = {
    u'\u20AC', 0,         u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', 0,         u'\u017D', 0,
    0,         u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', 0,         u'\u017E', u'\u0178',
};

bool Invisible(char32_t code_point) {
  return (code_point >= 0x0300 && code_point <= 0x036F) ||  // combining diacritical marks
         (code_point >= 0x200B && code_point <= 0x200F) ||  // zero-width spaces and joiners, direction marks
         code_point == 0xFEFF || code_point == 0x00AD;      // a byte order mark inside the text, a soft hyphen
}

}  // namespace

bool AppendShown(char32_t code_point, std::string& out) {
  const int code = pc::UnicodeToCp437(code_point);
  if (code >= 0) {
    out.push_back(static_cast<char>(code));
    return true;
  }
  switch (code_point) {
    case U'\u2018':  // ‘ ’
    case U'\u2019':
      out.push_back('\'');
      return true;
    case U'\u201C':  // “ ”
    case U'\u201D':
      out.push_back('"');
      return true;
    case U'\u2013':  // – —
    case U'\u2014':
      out.push_back('-');
      return true;
    case U'\u2026':  // …
      out += kEllipsis;
      return true;
    case U'\u201A':  // ‚ „ ‹ ›
      out.push_back(',');
      return true;
    case U'\u201E':
      out.push_back('"');
      return true;
    case U'\u2039':
      out.push_back('<');
      return true;
    case U'\u203A':
      out.push_back('>');
      return true;
    case U'\u00A9':  // ©
      out += "(C)";
      return true;
    case U'\u00AE':  // ®
      out += "(R)";
      return true;
    case U'\u2122':  // ™
      out += "TM";
      return true;
    case U'\u20AC':  // €
      out += "EUR";
      return true;
    case U'\u03B2':  // β, which the PC's ß has always stood for
      out.push_back('\xE1');
      return true;
    case U'\u0152':  // Œ œ
      out += "OE";
      return true;
    case U'\u0153':
      out += "oe";
      return true;
    default:
      break;
  }
  if (code_point >= 0xC0 && code_point < 0x180 && kBaseLetters[code_point - 0xC0] != '?') {
    out.push_back(kBaseLetters[code_point - 0xC0]);
    return true;
  }
  return false;
}

void AppendShownOrMark(char32_t code_point, std::string& out) {
  if (Invisible(code_point)) return;
  if (!AppendShown(code_point, out)) out.push_back(kNoGlyph);
}

char32_t Windows1252ToUnicode(std::uint8_t byte) {
  if (byte < 0x80 || byte >= 0xA0) return byte;
  const char16_t c = kWindows1252High[byte - 0x80];
  return c != 0 ? c : byte;
}

std::string ScreenName(std::string_view host_name) {
  std::string shown;
  while (!host_name.empty()) {
    char32_t code_point = 0;
    const int length = pc::DecodeUtf8(host_name, code_point);
    if (length <= 0 || !AppendShown(code_point, shown)) shown.push_back('?');
    host_name.remove_prefix(length > 0 ? static_cast<std::size_t>(length) : 1);
  }
  return shown;
}

std::string ShortenedFromLeft(std::string_view text, std::size_t width) {
  if (text.size() <= width) return std::string(text);
  const std::size_t mark = sizeof kEllipsis - 1;
  if (width <= mark) return std::string(kEllipsis).substr(0, width);
  return kEllipsis + std::string(text.substr(text.size() - (width - mark)));
}

}  // namespace docview
