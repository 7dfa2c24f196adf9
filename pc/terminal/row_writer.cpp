// The row writer's bytes: its walk (row_writer.h) sent to the terminal.
#include "pc/terminal/row_writer.h"

#include <algorithm>

#include "pc/terminal/writer.h"

namespace pc::terminal {

// The bytes the row walk's operations take, sent to the terminal's string
// with the cursor mover and the pen.
struct ScreenWriter::RowBytes {
  ScreenWriter& w;
  int row;

  void MoveTo(int c) { w.MoveTo(row, c); }
  void Put(int c, Look look) {
    w.PutLook(row, c, look);
    w.Shown(row)[c] = look;
  }
  bool Follows(int c) const { return w.mover_.column == c && w.pen_.Known(); }
  void EraseToEnd(int c, Look look) {
    w.pen_.Set(StyleOf(look), *w.out_);
    *w.out_ += w.caps_->el;
    std::fill(w.Shown(row) + c, w.Shown(row) + kColumns, look);
  }
  void Erase(int c, int run, Look look) {
    w.pen_.Set(StyleOf(look), *w.out_);
    w.caps_->ech.Append(*w.out_, run);
    std::fill(w.Shown(row) + c, w.Shown(row) + c + run, look);
  }

  // Stops at the first glyph of the other character set. In a row with no
  // line-drawing glyph, every glyph is of the other set where line drawing
  // is on or unknown, and none where it is off.
  int PutRun(int c, int stop) {
    const WantedRow& wanted = w.wanted_.Row(row);
    const RowSums& sums = wanted.sums;
    const int drawing = w.pen_.LineDrawing();
    if (drawing != 0 && !sums.drawn) stop = std::min(stop, NextIn(sums.glyphs, c));
    const CellPainter& painter = *w.painter_;
    const int from = c;
    for (; c < stop; ++c) {
      const Glyph& g = painter.GlyphAt(GlyphOf(wanted.looks[c]));
      if (sums.drawn && GlyphOf(wanted.looks[c]) != kBlankGlyph && static_cast<int>(g.line_drawing) != drawing) break;
      w.out_->append(g.text, g.length);
    }
    std::copy(wanted.looks + from, wanted.looks + c, w.Shown(row) + from);
    w.mover_.column = c;
    return c;
  }
};

void ScreenWriter::WriteRow(int row) {
  RowBytes bytes{*this, row};
  RowWalk<RowBytes>(bytes, RowTerms(), Shown(row), wanted_.Row(row)).Write();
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
