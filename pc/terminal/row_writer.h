// The row writer: the walk along one row that turns the looks it shows
// into the wanted ones, cell by cell, with runs of blanks erased where that
// is shorter. Its operations go to a sink: the screen writer's sink sends
// the bytes, a counting sink adds up what they would cost, so a row is
// priced by the very rules it is written by.
//
// A sink offers:
//   void MoveTo(int c);             the cursor to column c
//   void Put(int c, Look look);     one cell, in its rendition
//   bool Follows(int c) const;      the cursor is at c in a known rendition
//   int PutRun(int c, int stop);    the glyphs from c short of stop, all in
//                                   the current rendition, as far as the
//                                   character set allows; returns the end
//   void EraseToEnd(int c, Look look);     erases from c to the line's end
//   void Erase(int c, int run, Look look); erases `run` cells from c
// and keeps the shown row up to date where it must (the walk itself reads
// the shown row only at and after the column it has reached).
#pragma once

#include <algorithm>
#include <cstddef>

#include "pc/terminal/cells.h"
#include "pc/terminal/terminfo.h"
#include "pc/terminal/wanted_rows.h"
#include "pc/terminal/writer_costs.h"

namespace pc::terminal {

// What the row writer's choices depend on: the terminal's strings and
// prices, and how wide it is.
struct RowTerminal {
  const TermCaps* caps = nullptr;
  const WriterCosts* costs = nullptr;
  int columns = kScreenColumns;

  bool CanErase() const { return !caps->el.empty() || !caps->ech.empty(); }
};

// The run of blanks an erasure at column `c` covers, where `c` must change
// to a blank: the whole run of its look, over cells that show it already
// (`end`: the column past it), of which the cells up to `changing` (the
// column past the last that must change) are the ones that need it.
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

template <class Sink>
class RowWalk {
 public:
  RowWalk(Sink& sink, const RowTerminal& term, const Look* shown, const WantedRow& wanted)
      : sink_(sink), term_(term), shown_(shown), wanted_(wanted), looks_(wanted.looks), can_erase_(term.CanErase()) {}

  void Write() {
    int last = kColumns - 1;
    while (last >= 0 && shown_[last] == looks_[last]) --last;
    // Runs stop short of the last column, whose cell leaves the cursor
    // waiting to wrap.
    run_end_ = std::min(last + 1, std::min(term_.columns, kColumns) - 1);
    int c = 0;
    for (;;) {
      c = NextWhere<false>(shown_, looks_, c, last + 1);
      if (c > last) return;
      if (can_erase_ && term_.costs->Erasable(looks_[c]) && EraseRun(c, last)) {
        if (c >= kColumns) return;  // erased to the end of the line
        continue;
      }
      sink_.MoveTo(c);
      sink_.Put(c, looks_[c]);
      ++c;
      if (sink_.Follows(c)) c = WriteRun(c);
    }
  }

 private:
  static constexpr int kColumns = kScreenColumns;

  // Erases the run of blanks at column `c` where that is shorter than
  // writing it: to the end of the line, or the run alone. `c` becomes the
  // column after the run.
  bool EraseRun(int& c, int last) {
    const TermCaps& caps = *term_.caps;
    const Look look = looks_[c];
    const BlankRun blanks = BlankRunAt(shown_, wanted_, c);
    const int run = blanks.end - c;        // the cells in this look from here
    const int need = blanks.changing - c;  // the cells of the run that must change
    const bool to_end = c + run == kColumns && !caps.el.empty() &&
                        (term_.columns == kColumns || StyleOf(look).bg == kDefaultColour);
    auto write_cost = static_cast<std::size_t>(need);
    // Writing the last column leaves the cursor where the next move must
    // address it in full.
    if (c + need == term_.columns) write_cost += 4;
    // Most runs (the blank between two words) are too short for any erasure.
    if (write_cost <= term_.costs->least_erasure) return false;
    if (to_end && caps.el.size() < write_cost) {
      sink_.MoveTo(c);
      sink_.EraseToEnd(c, look);
      c = kColumns;
      return true;
    }
    if (caps.ech.empty()) return false;
    if (caps.ech.Length(run) + MoveAfterErasing(c, run, need, last) >= write_cost) return false;
    sink_.MoveTo(c);
    sink_.Erase(c, run, look);
    c += run;
    return true;
  }

  // What erasing the run costs more than writing it in moving on to the
  // next change: after erasing the cursor is still at the run's start,
  // after writing it is past the cells written.
  std::size_t MoveAfterErasing(int c, int run, int need, int last) const {
    const TermCaps& caps = *term_.caps;
    int next = c + run;
    while (next <= last && shown_[next] == looks_[next]) ++next;
    if (next > last) return 0;
    const std::size_t from_start =
        std::min(caps.cuf.empty() ? kNoWay : caps.cuf.Length(next - c), caps.hpa.empty() ? kNoWay : caps.hpa.Length(next));
    const std::size_t after_write =
        next == c + need ? 0 : std::min<std::size_t>(from_start, static_cast<std::size_t>(next - c - need));
    return from_start > after_write ? from_start - after_write : 0;
  }

  // The cells from `c` that follow in the same rendition go out as they
  // are, short of the last column and of runs of blanks (which may be
  // erased; a lone blank never is): up to the first cell shown as wanted,
  // the first change of rendition, the first blank followed by its like.
  // The sink may stop sooner, at a change of character set. Returns the
  // column after them.
  int WriteRun(int c) {
    int stop = std::min(run_end_, restyle_.From(wanted_.sums.restyles, c - 1) + 1);
    if (can_erase_) stop = std::min(stop, blank_pair_.From(wanted_.sums.blank_pairs, c));
    return sink_.PutRun(c, NextWhere<true>(shown_, looks_, c, stop));
  }

  // The next column of a set from a column on, kept from the last time it
  // was looked for: the walk only goes forward.
  struct Next {
    int at = -1;
    int From(const ColumnSet& set, int c) {
      if (c > at) at = NextIn(set, c);
      return at;
    }
  };

  Sink& sink_;
  const RowTerminal term_;
  const Look* shown_;
  const WantedRow& wanted_;
  const Look* looks_;
  const bool can_erase_;
  int run_end_ = 0;
  Next restyle_, blank_pair_;
};

}  // namespace pc::terminal
