// UTF-8, read one character at a time (text from the terminal, documents)
// and written (a document turned from UTF-16).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The bytes at the start of `bytes` cut short inside a character that could
// still be well-formed: more bytes are needed to tell.
inline constexpr int kUtf8CutShort = -1;

// Decodes the character at the start of `bytes` into code_point and returns
// its length in bytes (1 for ASCII). Only well-formed UTF-8 counts: no
// overlong forms, no surrogates, nothing above U+10FFFF. Returns 0 when the
// first byte does not start a well-formed character, and kUtf8CutShort when
// the bytes end before the character does.
inline int DecodeUtf8(std::string_view bytes, char32_t& code_point) {
  if (bytes.empty()) return kUtf8CutShort;
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  int length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  char32_t cp = lead & (0x7F >> (length + 1));
  for (int k = 1; k < length; ++k) {
    if (static_cast<std::size_t>(k) >= bytes.size()) return kUtf8CutShort;
    const auto c = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(k)]);
    if (c < low || c > high) return 0;
    cp = cp << 6 | (c & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  code_point = cp;
  return length;
}

// Appends a code point (up to U+10FFFF) as UTF-8.
inline void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace pc
