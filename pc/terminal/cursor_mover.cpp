#include "pc/terminal/cursor_mover.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pc::terminal {
namespace {

// A way that is shorter than the best so far takes its place (the first of
// equally short ones stays).
void KeepShorter(Way& best, Way::Kind kind, std::size_t length) {
  if (length < best.length) best = Way{kind, length};
}

void Repeat(std::string& out, const std::string& piece, int times) {
  for (int k = 0; k < times; ++k) out += piece;
}

}  // namespace

Way MoveAlongRow(const TermCaps& caps, int from, int to) {
  Way best;
  if (!caps.hpa.empty()) KeepShorter(best, Way::kAbsolute, caps.hpa.Length(to));
  const bool right = to > from;
  const ParamCap& many = right ? caps.cuf : caps.cub;
  const std::string& one = right ? caps.cuf1 : caps.cub1;
  const int n = std::abs(to - from);
  if (!many.empty()) KeepShorter(best, Way::kMany, many.Length(n));
  if (!one.empty()) KeepShorter(best, Way::kOne, one.size() * static_cast<std::size_t>(n));
  if (!caps.cr.empty() && caps.cr.size() < best.length) {
    if (to == 0) {
      KeepShorter(best, Way::kReturn, caps.cr.size());
    } else if (!caps.cuf.empty()) {
      KeepShorter(best, Way::kReturn, caps.cr.size() + caps.cuf.Length(to));
    } else if (!caps.cuf1.empty()) {
      KeepShorter(best, Way::kReturn, caps.cr.size() + caps.cuf1.size() * static_cast<std::size_t>(to));
    }
  }
  return best;
}

void CursorMover::Setup(const TermCaps& caps, const WriterCosts& costs, const CellPainter& painter, Pen& pen) {
  caps_ = &caps;
  costs_ = &costs;
  painter_ = &painter;
  pen_ = &pen;
  row = column = top = bottom = -1;
}

// Whether moving the cursor from row `from` to row `to` with relative
// moves ends where it should: the scrolling region's margins stop them, and
// a line feed or reverse index on a margin would scroll.
bool CursorMover::RelativeRowsSafe(int from, int to) const {
  if (top < 0) return false;
  const int lo = std::min(from, to), hi = std::max(from, to);
  if (top == 0 && bottom >= term_rows_ - 1) return true;
  return (lo >= top && hi <= bottom) || hi < top || lo > bottom;
}

// The shortest way from row `from` to row `to`, in the same column, by its
// length; kind kNone when there is none.
Way CursorMover::VerticalMove(int from, int to) const {
  const TermCaps& caps = *caps_;
  if (to == from) return Way{Way::kStay, 0};
  Way best;
  if (!caps.vpa.empty()) KeepShorter(best, Way::kAbsolute, caps.vpa.Length(to));
  if (RelativeRowsSafe(from, to)) {
    const bool down = to > from;
    const ParamCap& many = down ? caps.cud : caps.cuu;
    const std::string& one = down ? caps.cud1 : caps.cuu1;
    const int n = std::abs(to - from);
    if (!many.empty()) KeepShorter(best, Way::kMany, many.Length(n));
    if (!one.empty()) KeepShorter(best, Way::kOne, one.size() * static_cast<std::size_t>(n));
  }
  return best;
}

// The shortest way from column `from` to column `to` along the row, by its
// length; kind kNone when there is none.
Way CursorMover::HorizontalMove(int from, int to, const Look* shown, const Look* wanted) const {
  if (to == from) return Way{Way::kStay, 0};
  Way best = MoveAlongRow(*caps_, from, to);
  if (to > from) {
    const std::size_t rewrite = RewriteLength(from, to, shown, wanted, best.length);
    if (rewrite != kNoWay) KeepShorter(best, Way::kRewrite, rewrite);
  }
  return best;
}

// The bytes of writing the cells from column `from` to `to` again, when
// they are shown as wanted and need no change of rendition and that is
// shorter than `limit`; else kNoWay.
std::size_t CursorMover::RewriteLength(int from, int to, const Look* shown, const Look* wanted,
                                       std::size_t limit) const {
  if (static_cast<std::size_t>(to - from) >= limit) return kNoWay;
  std::size_t length = 0;
  for (int c = from; c < to; ++c) {
    if (shown[c] != wanted[c] || !pen_->Fits(shown[c])) return kNoWay;
    length += painter_->GlyphAt(GlyphOf(shown[c])).length;
    if (length >= limit) return kNoWay;
  }
  return length;
}

// Writes a way chosen above: `vertical` for rows, else for columns.
void CursorMover::Append(const Way& way, bool vertical, int from, int to, const Look* shown, std::string& out) const {
  const TermCaps& caps = *caps_;
  const int n = std::abs(to - from);
  const bool forward = to > from;
  switch (way.kind) {
    case Way::kNone:
    case Way::kStay:
      return;
    case Way::kAbsolute:
      (vertical ? caps.vpa : caps.hpa).Append(out, to);
      return;
    case Way::kMany:
      (vertical ? (forward ? caps.cud : caps.cuu) : (forward ? caps.cuf : caps.cub)).Append(out, n);
      return;
    case Way::kOne:
      Repeat(out, vertical ? (forward ? caps.cud1 : caps.cuu1) : (forward ? caps.cuf1 : caps.cub1), n);
      return;
    case Way::kReturn:
      out += caps.cr;
      if (to == 0) return;
      if (!caps.cuf.empty()) {
        caps.cuf.Append(out, to);
      } else {
        Repeat(out, caps.cuf1, to);
      }
      return;
    case Way::kRewrite:
      for (int c = from; c < to; ++c) {
        const Glyph& g = painter_->GlyphAt(GlyphOf(shown[c]));
        out.append(g.text, g.length);
      }
      return;
  }
}

// Moves from where the cursor is where that is shorter than `to_beat`.
bool CursorMover::MoveFromHere(int to_row, int to_column, std::size_t to_beat, const Look* shown, const Look* wanted,
                               std::string& out) {
  if (row < 0 || column < 0) return false;
  const Way vertical = VerticalMove(row, to_row);
  if (vertical.kind == Way::kNone || vertical.length >= to_beat) return false;
  const Way horizontal = HorizontalMove(column, to_column, shown, wanted);
  if (horizontal.kind == Way::kNone || vertical.length + horizontal.length >= to_beat) return false;
  Append(vertical, true, row, to_row, shown, out);
  Append(horizontal, false, column, to_column, shown, out);
  return true;
}

void CursorMover::MoveTo(int to_row, int to_column, const Look* shown, const Look* wanted, std::string& out) {
  if (to_row == row && to_column == column) return;
  const TermCaps& caps = *caps_;
  if (!caps.msgr && pen_->Known() && pen_->Current().flags != 0) pen_->Reset(out);
  // A step over a cell or two shown as wanted: writing them again is
  // shorter than any move the terminal has, where it is shorter than the
  // full address too (the choice the weighing below makes, made at once).
  if (to_row == row && to_column > column && column >= 0 && to_column - column <= 2) {
    const std::size_t length = RewriteLength(column, to_column, shown, wanted, costs_->least_forward_move);
    if (length < caps.cup.Length(to_row, to_column)) {
      Append(Way{Way::kRewrite, length}, false, column, to_column, shown, out);
      column = to_column;
      return;
    }
  }
  // The full address, or home, unless moving from where the cursor is is
  // shorter; only the way chosen is written.
  const std::size_t address = caps.cup.Length(to_row, to_column);
  const bool home = to_row == 0 && to_column == 0 && !caps.home.empty() && caps.home.size() <= address;
  const std::size_t best = home ? caps.home.size() : address;
  if (!MoveFromHere(to_row, to_column, best, shown, wanted, out)) {
    if (home) {
      out += caps.home;
    } else {
      caps.cup.Append(out, to_row, to_column);
    }
  }
  row = to_row;
  column = to_column;
}

}  // namespace pc::terminal
