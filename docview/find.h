// Finding text in the document: the search behind the viewer's find keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace docview {

// The text last searched for, in screen characters; empty before the first
// search.
extern std::string FindText;

// The character as the search compares it: ASCII letters and the PC letters
// that have a partner of the other case (Ç ç, ü Ü, é É, ä Ä, å Å, æ Æ, ö Ö,
// ñ Ñ, Σ σ, Φ φ) in lower case, every other character as it is.
std::uint8_t FoldCase(std::uint8_t c);

struct Found {
  std::uint16_t line = 0;  // 0: the text is nowhere in the document
  bool wrapped = false;    // the search went on from the other end to find it
};

// Finds the first line of DocLines, after `from` (before it when backward),
// that holds the start of `text`, going round the document once, `from`
// itself last. A line of the file stored in pieces is searched as one, so
// text across the cut between two pieces is found, on the piece it starts.
Found FindInDoc(std::string_view text, std::uint16_t from, bool backward);

// The stretches of DocLines[line] that are part of `text` where the line of
// the file holds it: (first column, columns) from 0 within the stored line.
std::vector<std::pair<int, int>> MatchesOnLine(std::string_view text, std::uint16_t line);

}  // namespace docview
