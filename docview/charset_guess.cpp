#include "docview/charset_guess.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "pc/utf8.h"

namespace docview {

namespace {

struct CharsetNaming {
  DocCharset charset;
  const char* name;   // as --charset takes it
  const char* title;  // as the frame shows it
};
constexpr CharsetNaming kNamings[] = {
    {DocCharset::kPc, "pc", "PC"},
    {DocCharset::kUtf8, "utf-8", "UTF-8"},
    {DocCharset::kLatin1, "latin-1", "ISO 8859-1"},
    {DocCharset::kWindows1252, "windows-1252", "Windows-1252"},
    {DocCharset::kUtf16Le, "", "UTF-16LE"},
    {DocCharset::kUtf16Be, "", "UTF-16BE"},
};

bool High(std::uint8_t c) { return c >= 0x80; }

// The first byte at or after `at` with its high bit set, or the end: eight
// bytes are looked at a time, as most of a document is ASCII.
std::size_t NextHigh(std::string_view bytes, std::size_t at) {
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  while (at + 8 <= bytes.size()) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    if ((word & kHighs) != 0) break;
    at += 8;
  }
  while (at < bytes.size() && !High(static_cast<std::uint8_t>(bytes[at]))) ++at;
  return at;
}
bool AsciiLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool AsciiLower(std::uint8_t c) { return c >= 'a' && c <= 'z'; }
// PC line drawing, shading and blocks.
bool PcDrawing(std::uint8_t c) { return c >= 0xB0 && c <= 0xDF; }
bool WordCharacter(std::uint8_t c) { return AsciiLetter(c) || (c >= '0' && c <= '9'); }

// A two-byte UTF-8 character whose bytes are both PC drawing characters,
// and which is not plainly text: not a Latin-1 sign (U+0080-U+00BF, the
// PC's tee and a line, stand alone as often as not) and not a Greek or
// Cyrillic letter.
bool PcDrawingPair(std::string_view pair, char32_t code_point) {
  return PcDrawing(static_cast<std::uint8_t>(pair[0])) && PcDrawing(static_cast<std::uint8_t>(pair[1])) &&
         code_point >= 0xC0 && !(code_point >= 0x370 && code_point <= 0x4FF);
}

}  // namespace

std::optional<DocCharset> CharsetByName(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const CharsetNaming& naming : kNamings) {
    if (*naming.name != '\0' && lower == naming.name) return naming.charset;
  }
  return std::nullopt;
}

const char* CharsetTitle(DocCharset charset) {
  for (const CharsetNaming& naming : kNamings) {
    if (naming.charset == charset) return naming.title;
  }
  return "";
}

std::optional<ByteOrderMark> FindByteOrderMark(std::string_view start) {
  if (start.starts_with("\xEF\xBB\xBF")) return ByteOrderMark{DocCharset::kUtf8, 3};
  if (start.starts_with("\xFF\xFE")) return ByteOrderMark{DocCharset::kUtf16Le, 2};
  if (start.starts_with("\xFE\xFF")) return ByteOrderMark{DocCharset::kUtf16Be, 2};
  return std::nullopt;
}

void CharsetEvidence::Feed(std::string_view bytes) {
  // Most blocks of most documents are ASCII through, and tell nothing.
  const bool ascii = NextHigh(bytes, 0) == bytes.size();
  if (utf8_ && (!ascii || carried_ > 0)) FeedUtf8(bytes);
  if (!ascii) FeedSingleBytes(bytes);
  if (!bytes.empty()) before_ = static_cast<std::uint8_t>(bytes.back());
}

void CharsetEvidence::FeedUtf8(std::string_view bytes) {
  std::size_t at = 0;
  if (carried_ > 0) {
    // The character the last block cut, completed from this one.
    std::string joined(carry_, carried_);
    joined.append(bytes.substr(0, 4 - carried_));
    char32_t code_point = 0;
    const int length = pc::DecodeUtf8(joined, code_point);
    if (length == pc::kUtf8CutShort && joined.size() < 4) {
      std::copy(joined.begin(), joined.end(), carry_);
      carried_ = joined.size();
      return;
    }
    if (length <= static_cast<int>(carried_)) {
      utf8_ = false;
      return;
    }
    at = static_cast<std::size_t>(length) - carried_;
    carried_ = 0;
    ++multi_byte_;
    ++utf8_points_;  // a character cut across blocks is never a pair of PC glyphs side by side
  }
  while ((at = NextHigh(bytes, at)) < bytes.size()) {
    char32_t code_point = 0;
    const int length = pc::DecodeUtf8(bytes.substr(at), code_point);
    if (length == pc::kUtf8CutShort) {
      carried_ = bytes.size() - at;
      std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), carry_);
      return;
    }
    if (length <= 0) {
      utf8_ = false;
      return;
    }
    ++multi_byte_;
    const auto n = static_cast<std::size_t>(length);
    const std::uint8_t before = at > 0 ? static_cast<std::uint8_t>(bytes[at - 1]) : before_;
    const std::uint8_t after = at + n < bytes.size() ? static_cast<std::uint8_t>(bytes[at + n]) : 0;
    if (n == 2 && PcDrawingPair(bytes.substr(at, 2), code_point) && !WordCharacter(before) && !WordCharacter(after)) {
      ++pc_pair_points_;
    } else {
      ++utf8_points_;
    }
    at += n;
  }
}

void CharsetEvidence::FeedSingleBytes(std::string_view bytes) {
  for (std::size_t at = 0; (at = NextHigh(bytes, at)) < bytes.size(); ++at) {
    const auto c = static_cast<std::uint8_t>(bytes[at]);
    const std::uint8_t before = at > 0 ? static_cast<std::uint8_t>(bytes[at - 1]) : before_;
    const std::uint8_t after = at + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[at + 1]) : 0;
    if (c < 0xA0) windows_ = true;
    const bool letter_before = AsciiLetter(before), letter_after = AsciiLetter(after);
    if (PcDrawing(c) && (PcDrawing(before) || PcDrawing(after))) {
      ++pc_points_;
    } else if (c >= 0x91 && c <= 0x94) {
      // Quotation marks around a word, or an apostrophe inside one (don't);
      // the PC letters there (æ Æ ô ö) sit inside words.
      if (letter_before != letter_after || (c == 0x92 && AsciiLower(before) && AsciiLower(after))) {
        ++latin_points_;
      } else if (letter_before && letter_after) {
        ++pc_points_;
      }
    } else if (c <= 0xA5) {
      if (letter_before || letter_after) ++pc_points_;
    } else if (c >= 0xC0 && !High(before) && !High(after) && (letter_before || letter_after)) {
      ++latin_points_;
    }
  }
}

DocCharset CharsetEvidence::Verdict() const {
  if (utf8_ && carried_ == 0 && multi_byte_ > 0) {
    return pc_pair_points_ >= 2 && pc_pair_points_ > utf8_points_ ? DocCharset::kPc : DocCharset::kUtf8;
  }
  if (latin_points_ > pc_points_) return windows_ ? DocCharset::kWindows1252 : DocCharset::kLatin1;
  return DocCharset::kPc;
}

}  // namespace docview
