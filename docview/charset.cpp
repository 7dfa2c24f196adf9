#include "docview/charset.h"

#include "pc/cp437.h"
#include "pc/utf8.h"

namespace docview {

namespace {

constexpr char kEllipsis[] = "...";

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
    default:
      return false;
  }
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
