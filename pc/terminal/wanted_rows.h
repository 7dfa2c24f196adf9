// The rows the program wants shown, each kept in an entry with what the
// writer knows of it: its looks, a hash to tell rows apart at a glance,
// the sums its price is counted from, and the prices last counted for it.
// A row the program leaves as it was or moves by a line (a list scrolled)
// keeps its entry, prices and all; the id tells entries apart and is never
// given twice.
#pragma once

#include <bit>
#include <cstdint>

#include "pc/memory.h"
#include "pc/terminal/cells.h"
#include "pc/terminal/writer_costs.h"

namespace pc::terminal {

// A set of the columns of a row, one bit each.
struct ColumnSet {
  std::uint64_t low = 0;   // columns 0 to 63
  std::uint64_t high = 0;  // columns 64 on
};

// The first column from `c` on in the set, or kScreenColumns.
inline int NextIn(const ColumnSet& set, int c) {
  if (c < 64) {
    const std::uint64_t rest = set.low >> c;
    if (rest != 0) return c + std::countr_zero(rest);
    c = 64;
  }
  const std::uint64_t rest = set.high >> (c - 64);
  return rest != 0 ? c + std::countr_zero(rest) : kScreenColumns;
}

// How many columns from `from` up to (not including) `to` are in the set.
inline int CountIn(const ColumnSet& set, int from, int to) {
  if (from >= to) return 0;
  const std::uint64_t all = ~std::uint64_t{0};
  const std::uint64_t low =
      from >= 64 ? 0 : set.low & (all << from) & (to >= 64 ? all : (std::uint64_t{1} << to) - 1);
  const std::uint64_t high =
      to <= 64 ? 0 : set.high & ((std::uint64_t{1} << (to - 64)) - 1) & (from > 64 ? all << (from - 64) : all);
  return std::popcount(low) + std::popcount(high);
}

// The first column from `c` on, short of `end`, where the rows of looks
// agree (`same`) or differ; `end` where there is none.
template <bool same>
inline int NextWhere(const Look* a, const Look* b, int c, int end) {
  while (c < end && (a[c] == b[c]) != same) ++c;
  return c;
}

// FNV-1a over a row of looks.
std::uint64_t HashRow(const Look* row);

// The blanks a scroll may leave, weighed in one update at most.
constexpr int kMaxFills = 4;

// Of a wanted row, the sums its price is counted from and its cells are
// written by: the bytes of the glyphs before each column, the columns
// where a look ends (the next differs, or the row ends), the columns after
// which the rendition changes, the blanks that could be erased
// followed by their like, the glyphs that are not blanks, whether any
// glyph is of the line-drawing set, and the bytes of the cells that cannot
// be erased.
struct RowSums {
  std::uint16_t bytes_before[kScreenColumns + 1];
  ColumnSet look_ends, restyles, blank_pairs, glyphs;
  bool plain;  // every glyph plain (its own one byte)
  bool drawn;
  unsigned fixed_total;
};

// The prices last counted for a wanted row: from which shown row, and over
// a row of which blank.
struct RowPrice {
  std::uint64_t from = 0;  // the id the shown row had; 0: none
  long cost = 0;
  Look fill[kMaxFills] = {};
  long fill_cost[kMaxFills] = {};
  int fills = 0, next_fill = 0;
};

struct WantedRow {
  std::uint64_t id = 0;
  std::uint64_t hash = 0;
  Look blank = kUnknownLook;  // the one look of a uniform row, else kUnknownLook
  long least_fill = 0;        // the least drawing it over a row of blanks costs
  int edge_blanks = 0;
  Look edge_blank[3];  // the blanks that may be erased among its first two and last cell
  std::uint8_t cells[2 * kScreenColumns];
  Look looks[kScreenColumns];
  RowSums sums;
  RowPrice price;
};

class WantedRows {
 public:
  static constexpr int kRows = kScreenRows;
  static constexpr int kColumns = kScreenColumns;

  // The arguments must outlive the rows' use. Every price is forgotten.
  void Setup(const CellPainter& painter, const WriterCosts& costs);

  // Takes the program's 80 x 25 cells.
  void Take(const std::uint8_t* cells);
  // Whether any cells have been taken since the set-up.
  bool Known() const { return known_; }

  WantedRow& Row(int row) { return entries_[at_[row]]; }
  const WantedRow& Row(int row) const { return entries_[at_[row]]; }
  const Look* Looks(int row) const { return entries_[at_[row]].looks; }

 private:
  void Fill(WantedRow& entry, const std::uint8_t* cells);
  void Sum(WantedRow& entry);

  const CellPainter* painter_ = nullptr;
  const WriterCosts* costs_ = nullptr;
  // Enough entries for the rows of one update and of the one before.
  static constexpr int kEntries = 2 * kRows + 1;
  static_assert(kEntries <= 64, "the entries in use are kept in one 64-bit mask");
  WantedRow entries_[kEntries] = {};
  int at_[kRows] = {};  // the entry of each screen row
  std::uint64_t next_id_ = 0;
  bool known_ = false;
};

}  // namespace pc::terminal
