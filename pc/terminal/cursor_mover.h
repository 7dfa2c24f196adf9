// The cursor: where it is known to be, the scrolling region that bounds its
// relative moves, and the shortest way to take it elsewhere (the full
// address, home, moves along a column and a row, or writing again cells
// that already show what is wanted).
#pragma once

#include <cstddef>
#include <string>

#include "pc/terminal/cells.h"
#include "pc/terminal/pen.h"
#include "pc/terminal/terminfo.h"

namespace pc::terminal {

// A way of moving the cursor, weighed by its length and written only once
// chosen.
struct Way {
  enum Kind { kNone, kStay, kAbsolute, kMany, kOne, kReturn, kRewrite };
  Kind kind = kNone;
  std::size_t length = static_cast<std::size_t>(-1);
};

// The shortest way from column `from` to column `to` by the terminal's own
// moves.
Way MoveAlongRow(const TermCaps& caps, int from, int to);

class CursorMover {
 public:
  // The arguments must outlive the mover's use.
  void Setup(const TermCaps& caps, const WriterCosts& costs, const CellPainter& painter, Pen& pen);
  void SetTerminalRows(int rows) { term_rows_ = rows; }

  // Takes the cursor to `row`, `column`. `shown` and `wanted` are that
  // row's looks: cells that show what is wanted may be written again in
  // place of a move.
  void MoveTo(int row, int column, const Look* shown, const Look* wanted, std::string& out);

  // Where the cursor is (-1: unknown) and the scrolling region (-1:
  // unknown), kept up to date by whoever writes.
  int row = -1, column = -1;
  int top = -1, bottom = -1;
  void Lose() { row = column = -1; }

 private:
  bool RelativeRowsSafe(int from, int to) const;
  Way VerticalMove(int from, int to) const;
  Way HorizontalMove(int from, int to, const Look* shown, const Look* wanted) const;
  std::size_t RewriteLength(int from, int to, const Look* shown, const Look* wanted, std::size_t limit) const;
  void Append(const Way& way, bool vertical, int from, int to, const Look* shown, std::string& out) const;
  bool MoveFromHere(int row, int column, std::size_t to_beat, const Look* shown, const Look* wanted, std::string& out);

  const TermCaps* caps_ = nullptr;
  const WriterCosts* costs_ = nullptr;
  const CellPainter* painter_ = nullptr;
  Pen* pen_ = nullptr;
  int term_rows_ = kScreenRows;
};

}  // namespace pc::terminal
