// The row writer: the bytes that make one shown row the wanted one, cell by
// cell, with runs of blanks erased where that is shorter.
#include <algorithm>
#include <cstring>

#include "pc/terminal/row_price.h"
#include "pc/terminal/writer.h"

namespace pc::terminal {

void ScreenWriter::WriteRow(int row) {
  Look* shown = Shown(row);
  const Look* wanted = wanted_.Looks(row);
  int last = kColumns - 1;
  while (last >= 0 && shown[last] == wanted[last]) --last;
  int c = 0;
  while (c <= last) {
    if (shown[c] == wanted[c]) {
      ++c;
      continue;
    }
    if (costs_.Erasable(wanted[c]) && (!caps_->el.empty() || !caps_->ech.empty())) {
      if (EraseRun(row, c, last)) {
        if (c >= kColumns) return;  // erased to the end of the line
        continue;
      }
    }
    MoveTo(row, c);
    PutLook(row, c, wanted[c]);
    shown[c] = wanted[c];
    ++c;
    if (mover_.column == c && pen_.Known()) c = WriteRun(row, c, last);
  }
}

// Erases the run of blanks at column `c` where that is shorter than writing
// it: to the end of the line, or the run alone. `c` becomes the column
// after the run.
bool ScreenWriter::EraseRun(int row, int& c, int last) {
  const TermCaps& caps = *caps_;
  Look* shown = Shown(row);
  const Look* wanted = wanted_.Looks(row);
  const Look look = wanted[c];
  const BlankRun blanks = BlankRunAt(shown, wanted_.Row(row), c);
  const int run = blanks.end - c;        // the cells in this look from here
  const int need = blanks.changing - c;  // the cells of the run that must change
  const Style erase = StyleOf(look);
  const bool to_end =
      c + run == kColumns && !caps.el.empty() && (term_columns_ == kColumns || erase.bg == kDefaultColour);
  auto write_cost = static_cast<std::size_t>(need);
  // Writing the last column leaves the cursor where the next move must
  // address it in full.
  if (c + need == term_columns_) write_cost += 4;
  if (to_end && caps.el.size() < write_cost) {
    MoveTo(row, c);
    pen_.Set(erase, *out_);
    *out_ += caps.el;
    std::fill(shown + c, shown + kColumns, look);
    c = kColumns;
    return true;
  }
  if (caps.ech.empty()) return false;
  // After erasing the cursor is still at the run's start; after writing it
  // is past the cells written.
  int next = c + run;
  while (next <= last && shown[next] == wanted[next]) ++next;
  std::size_t extra = 0;
  if (next <= last) {
    const std::size_t from_start =
        std::min(caps.cuf.empty() ? kNoWay : caps.cuf.Length(next - c), caps.hpa.empty() ? kNoWay : caps.hpa.Length(next));
    const std::size_t after_write =
        next == c + need ? 0 : std::min<std::size_t>(from_start, static_cast<std::size_t>(next - c - need));
    extra = from_start > after_write ? from_start - after_write : 0;
  }
  if (caps.ech.Length(run) + extra >= write_cost) return false;
  MoveTo(row, c);
  pen_.Set(erase, *out_);
  caps.ech.Append(*out_, run);
  std::fill(shown + c, shown + c + run, look);
  c += run;
  return true;
}

// The cells from `c` that follow in the same rendition and character set go
// out as they are, short of the last column and of runs of blanks (which may
// be erased; a lone blank never is): up to the first cell shown as wanted,
// the first change of rendition, the first blank followed by its like, the
// first glyph of the other character set. Returns the column after them.
int ScreenWriter::WriteRun(int row, int c, int last) {
  Look* shown = Shown(row);
  const Look* wanted = wanted_.Looks(row);
  const RowSums& sums = wanted_.Row(row).sums;
  const bool erases = !caps_->el.empty() || !caps_->ech.empty();
  const int end = std::min(last + 1, std::min(term_columns_, kColumns) - 1);
  int stop = NextWhere<true>(shown, wanted, c, end);
  stop = std::min(stop, NextIn(sums.restyles, c - 1) + 1);
  if (erases) stop = std::min(stop, NextIn(sums.blank_pairs, c));
  // In a row with no line-drawing glyph, every glyph is of the other set
  // where line drawing is on or unknown, and none where it is off.
  const int drawing = pen_.LineDrawing();
  if (drawing != 0 && !sums.drawn) stop = std::min(stop, NextIn(sums.glyphs, c));
  const CellPainter& painter = *painter_;
  const int from = c;
  for (; c < stop; ++c) {
    const Glyph& g = painter.GlyphAt(GlyphOf(wanted[c]));
    if (sums.drawn && GlyphOf(wanted[c]) != kBlankGlyph && static_cast<int>(g.line_drawing) != drawing) break;
    out_->append(g.text, g.length);
  }
  std::copy(wanted + from, wanted + c, shown + from);
  mover_.column = c;
  return c;
}

void ScreenWriter::PutLook(int row, int column, Look look) {
  if (row == term_rows_ - 1 && column == term_columns_ - 1 && caps_->am && !caps_->xenl) {
    PutLastCell(row, column, look);
    return;
  }
  const Glyph& g = pen_.For(look, *out_);
  out_->append(g.text, g.length);
  // After the last column the cursor waits to wrap, which terminals handle
  // differently: its position is taken as unknown.
  if (column + 1 >= term_columns_) {
    mover_.Lose();
  } else {
    mover_.column = column + 1;
  }
}

// The bottom-right cell of a terminal that wraps as soon as a line is full:
// writing it would scroll the screen. With the margins turned off it is
// written as any other; else it is written one column early and pushed into
// place by inserting the cell before it.
void ScreenWriter::PutLastCell(int row, int column, Look look) {
  const TermCaps& caps = *caps_;
  std::string& out = *out_;
  if (!caps.rmam.empty() && !caps.smam.empty()) {
    const Glyph& g = pen_.For(look, out);
    out += caps.rmam;
    out.append(g.text, g.length);
    out += caps.smam;
    mover_.Lose();
    return;
  }
  const bool can_insert = !caps.ich1.empty() || !caps.ich.empty() || (!caps.smir.empty() && !caps.rmir.empty());
  if (column == 0 || !can_insert) {
    mover_.Lose();
    return;
  }
  const Look before = wanted_.Looks(row)[column - 1];
  MoveTo(row, column - 1);
  const Glyph& last = pen_.For(look, out);
  out.append(last.text, last.length);
  mover_.column = column;
  MoveTo(row, column - 1);
  const bool insert_mode = caps.ich1.empty() && caps.ich.empty();
  if (!caps.ich1.empty()) {
    out += caps.ich1;
  } else if (!caps.ich.empty()) {
    caps.ich.Append(out, 1);
  } else {
    out += caps.smir;
  }
  const Glyph& g = pen_.For(before, out);
  out.append(g.text, g.length);
  if (insert_mode) out += caps.rmir;
  Shown(row)[column - 1] = before;
  mover_.column = column;
}

}  // namespace pc::terminal
