#include "docview/find.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "docview/viewer.h"

namespace docview {

std::string FindText;

namespace {

constexpr std::array<std::uint8_t, 256> MakeFoldTable() {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 'a');
  // The PC letters with a partner of the other case: (upper, lower).
  constexpr std::uint8_t kPairs[][2] = {
      {0x80, 0x87},  // Ç ç
      {0x9A, 0x81},  // Ü ü
      {0x90, 0x82},  // É é
      {0x8E, 0x84},  // Ä ä
      {0x8F, 0x86},  // Å å
      {0x92, 0x91},  // Æ æ
      {0x99, 0x94},  // Ö ö
      {0xA5, 0xA4},  // Ñ ñ
      {0xE4, 0xE5},  // Σ σ
      {0xE8, 0xED},  // Φ φ
  };
  for (const auto& pair : kPairs) table[pair[0]] = pair[1];
  return table;
}

constexpr std::array<std::uint8_t, 256> kFold = MakeFoldTable();

// The other character that folds as c does (its partner of the other case),
// or c itself.
constexpr std::array<std::uint8_t, 256> MakePartnerTable() {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
  for (int c = 0; c < 256; ++c) {
    const std::uint8_t folded = kFold[static_cast<std::size_t>(c)];
    if (folded != c) {
      table[folded] = static_cast<std::uint8_t>(c);
      table[static_cast<std::size_t>(c)] = folded;
    }
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kPartner = MakePartnerTable();

std::string Folded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = static_cast<char>(FoldCase(static_cast<std::uint8_t>(c)));
  return folded;
}

// The line of the file that stored line k belongs to: its first and last piece.
std::uint16_t FirstPiece(std::uint16_t k) {
  while (k > 1 && DocLineGoesOn[k - 1u]) --k;
  return k;
}
std::uint16_t LastPiece(std::uint16_t k) {
  while (k < DocLineCount && DocLineGoesOn[k]) ++k;
  return k;
}

// Where the folded text starts in `line`, every start in order. The first
// character is looked for in either case with memchr, which goes through a
// line many bytes at a time; the rest is compared folded where it is found.
void FindFolded(std::string_view line, std::string_view folded_text, std::vector<std::size_t>& starts) {
  const std::size_t length = folded_text.size();
  if (line.size() < length) return;
  const auto first = static_cast<std::uint8_t>(folded_text[0]);
  const std::uint8_t variants[2] = {first, kPartner[first]};
  const int kinds = variants[1] == first ? 1 : 2;
  const std::size_t last_start = line.size() - length;
  // The next place of each variant at or after `at`, looked for again only
  // once `at` has passed it.
  std::size_t next[2] = {0, 0};
  bool known[2] = {false, false};
  for (std::size_t at = 0; at <= last_start;) {
    std::size_t candidate = std::string_view::npos;
    for (int v = 0; v < kinds; ++v) {
      if (!known[v] || (next[v] != std::string_view::npos && next[v] < at)) {
        const void* hit = std::memchr(line.data() + at, variants[v], last_start + 1 - at);
        next[v] = hit == nullptr ? std::string_view::npos
                                 : static_cast<std::size_t>(static_cast<const char*>(hit) - line.data());
        known[v] = true;
      }
      candidate = std::min(candidate, next[v]);
    }
    if (candidate == std::string_view::npos) return;
    std::size_t k = 1;
    while (k < length && kFold[static_cast<std::uint8_t>(line[candidate + k])] ==
                             static_cast<std::uint8_t>(folded_text[k])) {
      ++k;
    }
    if (k == length) starts.push_back(candidate);
    at = candidate + 1;
  }
}

// Where the folded text starts in the line of the file made of pieces
// first..last: offsets from the start of the first piece, in order. Every
// piece but the last is full, so an offset tells its piece. A line in one
// piece is searched where it is stored; one in several is put together in a
// buffer kept from call to call.
std::vector<std::size_t> MatchStarts(std::string_view folded_text, std::uint16_t first, std::uint16_t last) {
  std::vector<std::size_t> starts;
  if (first == last) {
    FindFolded(winlib::LineText(DocLines[first]), folded_text, starts);
    return starts;
  }
  static std::string line;
  line.clear();
  for (std::uint16_t k = first; k <= last; ++k) line += winlib::LineText(DocLines[k]);
  FindFolded(line, folded_text, starts);
  return starts;
}

std::uint16_t PieceOf(std::uint16_t first, std::size_t offset) {
  return static_cast<std::uint16_t>(first + offset / kDocLineWidth);
}

}  // namespace

std::uint8_t FoldCase(std::uint8_t c) { return kFold[c]; }

Found FindInDoc(std::string_view text, std::uint16_t from, bool backward) {
  Found found;
  const std::uint16_t count = DocLineCount;
  if (text.empty() || count == 0) return found;
  const std::string folded = Folded(text);
  if (from < 1 || from > count) from = backward ? 1 : count;
  // The stored line to look at next, and how many are left to look at.
  std::uint16_t at = backward ? (from == 1 ? count : from - 1) : (from == count ? 1 : from + 1);
  int left = count;
  while (left > 0) {
    const std::uint16_t first = FirstPiece(at), last = LastPiece(at);
    const std::vector<std::size_t> starts = MatchStarts(folded, first, last);
    if (backward) {
      for (auto s = starts.rbegin(); s != starts.rend(); ++s) {
        if (PieceOf(first, *s) <= at) {
          found.line = PieceOf(first, *s);
          break;
        }
      }
      left -= at - first + 1;
      at = first == 1 ? count : first - 1;
    } else {
      for (std::size_t s : starts) {
        if (PieceOf(first, s) >= at) {
          found.line = PieceOf(first, s);
          break;
        }
      }
      left -= last - at + 1;
      at = last == count ? 1 : last + 1;
    }
    if (found.line != 0) break;
  }
  if (found.line != 0) found.wrapped = backward ? found.line >= from : found.line <= from;
  return found;
}

std::vector<std::pair<int, int>> MatchesOnLine(std::string_view text, std::uint16_t line) {
  std::vector<std::pair<int, int>> marks;
  if (text.empty() || line < 1 || line > DocLineCount) return marks;
  const std::uint16_t first = FirstPiece(line);
  const std::size_t begin = static_cast<std::size_t>(line - first) * kDocLineWidth;
  const std::size_t end = begin + winlib::LineText(DocLines[line]).size();
  for (std::size_t s : MatchStarts(Folded(text), first, LastPiece(line))) {
    const std::size_t from = std::max(s, begin), to = std::min(s + text.size(), end);
    if (from < to) marks.emplace_back(static_cast<int>(from - begin), static_cast<int>(to - from));
  }
  return marks;
}

}  // namespace docview
