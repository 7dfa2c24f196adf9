#include "pc/terminal/row_price.h"

#include <algorithm>

namespace pc::terminal {
namespace {

constexpr int kColumns = kScreenColumns;
// Where the cells since the last change began: far back before the first
// change and after an erasure (the cursor is not past the cells then).
constexpr int kFar = -2 * kColumns;

// A count along one row, from column to column.
struct Pricing {
  const Look* from;
  const Look* to;
  const WantedRow& wanted;
  const RowSums& sums;
  const WriterCosts& costs;
  long cost = 0;
  Look pen = StyleBitsOf(kUnknownLook);  // fits nothing
  int since = kFar;
  int blank_end = 0;  // where the run of blanks measured last needs no more change
  // The next start of a run worth erasing and the next change of
  // rendition, from the column they were last looked for.
  int next_erasure = -1, next_restyle = -1;

  // The cells from `c` up to `end` written as they stand.
  void Write(int c, int end) {
    if (StyleBitsOf(to[c]) != pen) cost += costs.style;
    if (c > next_restyle) next_restyle = NextIn(sums.restyles, c);
    if (next_restyle < end - 1) cost += costs.style * CountIn(sums.restyles, next_restyle, end - 1);
    pen = StyleBitsOf(to[end - 1]);
    cost += sums.bytes_before[end] - sums.bytes_before[c];
  }

  // A cell that must change where no long run of changes starts: returns
  // the column after it, or after the run of blanks erased from it.
  int Change(int c) {
    const Look look = to[c];
    if (StyleBitsOf(look) != pen) {
      cost += costs.style;
      pen = StyleBitsOf(look);
    }
    // As the row writer erases. A cell inside the run measured last has the
    // same end.
    if (c >= blank_end) blank_end = BlankRunAt(from, wanted, c).changing;
    if (blank_end - c >= costs.erase_run_worth) {
      cost += costs.erase;
      since = kFar;  // the cursor stays at the run's start
      return -blank_end;
    }
    cost += sums.bytes_before[c + 1] - sums.bytes_before[c];
    return c + 1;
  }

  // A run of changed cells from `c`: up to the next run of blanks long
  // enough to be erased, its glyphs and renditions counted from the row's
  // sums. Returns where the run ends.
  int Run(int c) {
    for (;;) {
      if (c > next_erasure) next_erasure = NextIn(sums.erasures, c);
      const int end = NextWhere<true>(from, to, c, next_erasure);
      if (end > c) {
        Write(c, end);
        c = end;
        if (c >= kColumns || from[c] == to[c]) break;
      }
      const int next = Change(c);
      if (next < 0) return -next;  // erased: `since` stays far back
      c = next;
      if (c >= kColumns || from[c] == to[c]) break;
    }
    since = c;
    return c;
  }
};

}  // namespace

long RowCost(const Look* from, const WantedRow& to, const WriterCosts& costs) {
  Pricing p{from, to.looks, to, to.sums, costs};
  int c = 0;
  for (;;) {
    c = NextWhere<false>(from, to.looks, c, kColumns);
    if (c >= kColumns) break;
    p.cost += std::min<long>(c - p.since, costs.move);
    c = p.Run(c);
  }
  return p.cost;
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
