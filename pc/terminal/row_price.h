// What changing a shown row into a wanted one costs, in bytes, as the row
// writer would do it: the figure the scroll search and the clearing weigh
// their choices by.
#pragma once

#include "pc/terminal/cells.h"
#include "pc/terminal/wanted_rows.h"
#include "pc/terminal/writer_costs.h"

namespace pc::terminal {

// The run of blanks an erasure at column `c` covers, where `c` must change
// to a blank: the whole run of its look, over cells that show it already
// (`end`: the column past it), of which the cells up to `changing` (the
// column past the last that must change) are the ones that need it. The
// row writer erases by this rule and the price counts by it.
struct BlankRun {
  int end;
  int changing;
};
inline BlankRun BlankRunAt(const Look* from, const WantedRow& to, int c) {
  const int end = NextIn(to.sums.look_ends, c) + 1;
  int changing = end;
  while (changing > c + 1 && from[changing - 1] == to.looks[changing - 1]) --changing;
  return BlankRun{end, changing};
}

// The bytes that turn the looks `from` into the wanted row `to`: a cursor
// move per run of changes (a short gap is written through), a rendition
// change where the cell does not fit the last one, the glyphs, and long
// runs of blanks erased.
long RowCost(const Look* from, const WantedRow& to, const WriterCosts& costs);

// The least RowCost can come to: nothing for a row that shows what is
// wanted, else a move, a rendition and the glyphs of the cells that must
// change and cannot be erased, or one erasure.
long LeastRowCost(const Look* from, const WantedRow& to, const WriterCosts& costs);

}  // namespace pc::terminal
