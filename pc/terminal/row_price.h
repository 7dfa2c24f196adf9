// What changing a shown row into a wanted one costs, in bytes, as the row
// writer does it: the figure the scroll search and the clearing weigh
// their choices by.
#pragma once

#include "pc/terminal/cells.h"
#include "pc/terminal/row_writer.h"
#include "pc/terminal/wanted_rows.h"
#include "pc/terminal/writer_costs.h"

namespace pc::terminal {

// The bytes that turn the looks `from` into the wanted row `to`, counted
// along the row writer's own walk: a move per run of changes (a short gap
// is written through), a rendition change where the cell does not fit the
// last one, the glyphs, and runs of blanks erased where the writer would.
long RowCost(const Look* from, const WantedRow& to, const RowTerminal& term);

// The least RowCost can come to: nothing for a row that shows what is
// wanted, else a move, a rendition and the glyphs of the cells that must
// change and cannot be erased, or one erasure.
long LeastRowCost(const Look* from, const WantedRow& to, const WriterCosts& costs);

}  // namespace pc::terminal
