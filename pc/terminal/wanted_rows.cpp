#include "pc/terminal/wanted_rows.h"

#include <algorithm>
#include <cstring>

namespace pc::terminal {
namespace {

constexpr std::size_t kRowBytes = 2 * kScreenColumns;

void Add(ColumnSet& set, int c) { (c < 64 ? set.low : set.high) |= std::uint64_t{1} << (c % 64); }

}  // namespace

std::uint64_t HashRow(const Look* row) {
  static_assert(kScreenColumns % 2 == 0);
  std::uint64_t hash = 14695981039346656037u;
  for (int c = 0; c < kScreenColumns; c += 2) {
    std::uint64_t pair;
    std::memcpy(&pair, row + c, sizeof pair);
    hash = (hash ^ pair) * 1099511628211u;
  }
  return hash;
}

void WantedRows::Setup(const CellPainter& painter, const WriterCosts& costs) {
  painter_ = &painter;
  costs_ = &costs;
  known_ = false;
  for (WantedRow& entry : entries_) {
    entry.price.from = 0;
    entry.price.fills = 0;
  }
}

// A row whose cells are as they were keeps its entry, and so does a row the
// program moved by a line (a list scrolled): scrolled up, row r has what
// row r + 1 had, scrolled down row r - 1. The first changed row that moved
// tells which. Other rows get a fresh entry.
void WantedRows::Take(const std::uint8_t* cells) {
  const int* before = at_;
  const auto old_row_is = [&](int r, const std::uint8_t* row) {
    return known_ && r >= 0 && r < kRows && std::memcmp(row, entries_[before[r]].cells, kRowBytes) == 0;
  };
  int step = 1;
  for (int r = 0; r < kRows; ++r) {
    const std::uint8_t* row = cells + r * kRowBytes;
    if (old_row_is(r, row)) continue;
    if (old_row_is(r + 1, row)) break;
    if (old_row_is(r - 1, row)) {
      step = -1;
      break;
    }
  }
  // Entries in use by the rows before and after are not given again.
  std::uint64_t in_use = 0;
  for (int r = 0; known_ && r < kRows; ++r) in_use |= std::uint64_t{1} << before[r];
  int after[kRows];
  // The rows of a list that moved follow one another: the way the row
  // above was found is tried first.
  int found = 0;
  for (int r = 0; r < kRows; ++r) {
    const std::uint8_t* row = cells + r * kRowBytes;
    const int other = found == 0 ? step : 0;
    if (old_row_is(r + found, row)) {
      after[r] = before[r + found];
    } else if (old_row_is(r + other, row)) {
      after[r] = before[r + other];
      found = other;
    } else {
      const int free = std::countr_one(in_use);
      in_use |= std::uint64_t{1} << free;
      after[r] = free;
      Fill(entries_[free], row);
    }
  }
  std::copy(after, after + kRows, at_);
  known_ = true;
}

// A fresh entry for a row of the program's cells.
void WantedRows::Fill(WantedRow& entry, const std::uint8_t* cells) {
  std::memcpy(entry.cells, cells, sizeof entry.cells);
  for (int c = 0; c < kColumns; ++c) entry.looks[c] = painter_->LookOf(cells[2 * c], cells[2 * c + 1]);
  Sum(entry);
  // The blanks at its edges (a frame, a bar) that a scroll might leave.
  entry.edge_blanks = 0;
  for (int c : {0, 1, kColumns - 1}) {
    const Look look = entry.looks[c];
    if (costs_->Erasable(look) &&
        std::find(entry.edge_blank, entry.edge_blank + entry.edge_blanks, look) == entry.edge_blank + entry.edge_blanks)
      entry.edge_blank[entry.edge_blanks++] = look;
  }
  entry.id = ++next_id_;
  entry.hash = HashRow(entry.looks);
  // The first look ends only with the row: the row is that look throughout.
  entry.blank = NextIn(entry.sums.look_ends, 0) == kColumns - 1 ? entry.looks[0] : kUnknownLook;
  entry.least_fill = costs_->move + costs_->style + std::max(1L, static_cast<long>(entry.sums.fixed_total));
  entry.price.from = 0;
  entry.price.fills = 0;
}

// The sums of the row's looks.
void WantedRows::Sum(WantedRow& entry) {
  const Look* to = entry.looks;
  const CellPainter& painter = *painter_;
  RowSums& sums = entry.sums;
  ColumnSet ends, restyles, erasable, glyphs;
  bool plain = true;
  for (int c = 0; c < kColumns; ++c) {
    const Look next = c + 1 < kColumns ? to[c + 1] : kUnknownLook;
    if (to[c] != next) Add(ends, c);
    if (c + 1 < kColumns && StyleBitsOf(to[c]) != StyleBitsOf(next)) Add(restyles, c);
    if (costs_->Erasable(to[c])) Add(erasable, c);
    if (GlyphOf(to[c]) != kBlankGlyph) Add(glyphs, c);
    plain = plain && CellPainter::IsPlain(GlyphOf(to[c]));
  }
  // The bytes of the glyphs: in a row of plain glyphs one a cell.
  unsigned bytes = 0;
  sums.drawn = false;
  for (int c = 0; c < kColumns; ++c) {
    sums.bytes_before[c] = static_cast<std::uint16_t>(bytes);
    if (plain) {
      ++bytes;
      continue;
    }
    const Glyph& g = painter.GlyphAt(GlyphOf(to[c]));
    bytes += g.length;
    sums.drawn = sums.drawn || g.line_drawing;
  }
  sums.bytes_before[kColumns] = static_cast<std::uint16_t>(bytes);
  sums.plain = plain;
  sums.look_ends = ends;
  sums.restyles = restyles;
  sums.blank_pairs = ColumnSet{erasable.low & ~ends.low, erasable.high & ~ends.high};
  sums.glyphs = glyphs;
  sums.fixed_total = bytes - static_cast<unsigned>(std::popcount(erasable.low) + std::popcount(erasable.high)) *
                                 painter.GlyphAt(kBlankGlyph).length;
}

}  // namespace pc::terminal
