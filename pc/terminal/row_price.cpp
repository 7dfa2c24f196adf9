#include "pc/terminal/row_price.h"

#include <algorithm>

namespace pc::terminal {
namespace {

// Where the cursor is taken to be after an erasure or before the row is
// begun: too far back for any gap to be written through.
constexpr int kColumns = kScreenColumns;
constexpr int kFar = -2 * kColumns;

// The row walk's operations counted, not sent: a move is a gap written
// through where shorter than a move, a rendition change where the cell's
// rendition is not the last one's, glyphs their bytes, an erasure its
// capability's bytes.
struct RowCount {
  const WantedRow& wanted;
  const RowTerminal& term;
  long cost = 0;
  Look pen = StyleBitsOf(kUnknownLook);  // fits nothing
  int column = kFar;

  void MoveTo(int c) {
    if (c != column) cost += std::min<long>(c - column, term.costs->move);
  }
  void Style(Look look) {
    if (StyleBitsOf(look) == pen) return;
    cost += term.costs->style;
    pen = StyleBitsOf(look);
  }
  void Put(int c, Look look) {
    Style(look);
    cost += Bytes(c, c + 1);
    column = c + 1 >= term.columns ? kFar : c + 1;
  }
  bool Follows(int c) const { return column == c; }
  int PutRun(int c, int stop) {
    cost += Bytes(c, stop);
    column = stop;
    return stop;
  }
  void EraseToEnd(int, Look look) {
    Style(look);
    cost += static_cast<long>(term.caps->el.size());
    column = kFar;
  }
  // The cursor stays at the start of the run erased.
  void Erase(int c, int run, Look look) {
    Style(look);
    cost += static_cast<long>(term.caps->ech.Length(run));
    column = c;
  }
  long Bytes(int from, int to) const { return wanted.sums.bytes_before[to] - wanted.sums.bytes_before[from]; }
};

}  // namespace

long RowCost(const Look* from, const WantedRow& to, const RowTerminal& term) {
  RowCount count{to, term};
  RowWalk<RowCount>(count, term, from, to).Write();
  return count.cost;
}

long LeastRowCost(const Look* from, const WantedRow& to, const WriterCosts& costs) {
  const std::uint16_t* bytes = to.sums.bytes_before;
  unsigned changed = 0, fixed = 0;
  for (int c = 0; c < kColumns; ++c) {
    const unsigned differs = from[c] != to.looks[c];
    changed |= differs;
    const unsigned erasable = costs.Erasable(to.looks[c]) ? 1 : 0;
    fixed += (differs & (erasable ^ 1)) * static_cast<unsigned>(bytes[c + 1] - bytes[c]);
  }
  if (changed == 0) return 0;
  return costs.move + costs.style + std::max(1u, fixed);
}

}  // namespace pc::terminal
