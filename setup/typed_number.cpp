#include "setup/typed_number.h"

#include <string>

namespace setup {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::uint8_t TypedNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Only the low bits are kept, so the sum may wrap freely.
  unsigned value = 0;
  std::size_t digits = 0;
  if (i < text.size() && text[i] == '$') {
    for (++i; i < text.size() && HexDigit(text[i]) >= 0; ++i, ++digits) value = value * 16 + HexDigit(text[i]);
  } else {
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) value = value * 10 + (text[i] - '0');
  }
  if (digits == 0 || i != text.size()) return 0;
  if (negative) value = 0u - value;
  return static_cast<std::uint8_t>(value & 0xFF);
}

pc::CountedString<2> NumberText(int value) { return pc::CountedString<2>(std::to_string(value)); }

}  // namespace setup
