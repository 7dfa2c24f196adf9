// The screen state and one update's flow: the program's cells are taken
// (wanted_rows), the rows that changed are priced (row_price), a scroll or
// a clear is chosen where it saves bytes (scroll_finder), and the rows
// still short of wanted are written (row_writer) with the cursor mover and
// the pen, all at the costs worked out for the terminal (writer_costs).
#include "pc/terminal/writer.h"

#include <algorithm>
#include <cstring>

#include "pc/terminal/row_price.h"

namespace pc::terminal {

void ScreenWriter::Setup(const TermCaps& caps, const CellPainter& painter) {
  caps_ = &caps;
  painter_ = &painter;
  costs_.Setup(caps);
  pen_.Setup(caps, costs_, painter);
  mover_.Setup(caps, costs_, painter, pen_);
  mover_.SetTerminalRows(term_rows_);
  wanted_.Setup(painter, costs_);
  for (int r = 0; r < kRows; ++r) shown_at_[r] = r;
  Forget();
}

void ScreenWriter::SetSize(int rows, int columns) {
  if (rows == term_rows_ && columns == term_columns_) return;
  term_rows_ = rows;
  term_columns_ = columns;
  mover_.SetTerminalRows(rows);
  mover_.top = mover_.bottom = -1;
  mover_.Lose();
  valid_ = false;
}

void ScreenWriter::Forget() {
  valid_ = false;
  pen_.Forget();
  mover_.Lose();
  mover_.top = mover_.bottom = -1;
  cursor_shown_ = -1;
  cursor_shape_changed_ = false;
}

// Rows `from` to `to` show blanks in `look`.
void ScreenWriter::ShowBlank(int from, int to, Look look) {
  const BlankRow& blanks = BlankRowOf(look);
  for (int r = from; r <= to; ++r) {
    std::memcpy(Shown(r), blanks.looks, sizeof blanks.looks);
    shown_hash_[r] = blanks.hash;
    shown_id_[r] = 0;
  }
}

// A row of blanks in `look`, kept for the next time: the same few blanks
// are asked for update after update.
const ScreenWriter::BlankRow& ScreenWriter::BlankRowOf(Look look) {
  for (const BlankRow& row : blank_rows_)
    if (row.look == look) return row;
  BlankRow& row = blank_rows_[next_blank_row_];
  next_blank_row_ = (next_blank_row_ + 1) % kBlankRows;
  row.look = look;
  std::fill(std::begin(row.looks), std::end(row.looks), look);
  row.hash = HashRow(row.looks);
  return row;
}

// The blank that clearing the screen to it leaves least to draw after
// (among the first few erasable looks the screen has), and in `after` what
// clearing and drawing the rest would cost; false when there is none.
bool ScreenWriter::BestClearBlank(Look& blank, long& after) const {
  Look candidates[8];
  int distinct = 0;
  for (int k = 0; k < kRows * kColumns && distinct < 8; ++k) {
    const Look look = wanted_.Looks(k / kColumns)[k % kColumns];
    if (!costs_.Erasable(look) || std::find(candidates, candidates + distinct, look) != candidates + distinct) continue;
    // Clearing paints the whole terminal: a background of our own only
    // where the terminal is the screen's size.
    if (StyleOf(look).bg != kDefaultColour && (term_rows_ != kRows || term_columns_ != kColumns)) continue;
    candidates[distinct++] = look;
  }
  bool have = false;
  for (int k = 0; k < distinct; ++k) {
    Look blank_row[kColumns];
    std::fill(blank_row, blank_row + kColumns, candidates[k]);
    long cost = static_cast<long>(caps_->clear.size()) + costs_.style;
    for (int r = 0; r < kRows && (!have || cost < after); ++r) cost += RowCost(blank_row, wanted_.Row(r), RowTerms());
    if (!have || cost < after) {
      blank = candidates[k];
      after = cost;
      have = true;
    }
  }
  return have;
}

// What clearing the screen to the best blank and drawing the rest saves
// over drawing the changes; `blank` gets that blank. Where clearing cannot
// save more than `to_beat` even if every row that is not one look
// throughout took only a minimal change, it is not weighed in full.
long ScreenWriter::ClearGain(Look& blank, long to_beat) const {
  if (caps_->clear.empty()) return 0;
  long now = 0, least_after = static_cast<long>(caps_->clear.size()) + costs_.style;
  for (int r = 0; r < kRows; ++r) {
    now += base_[r];
    if (wanted_.Row(r).blank == kUnknownLook) least_after += costs_.LeastRowChange();
  }
  if (now - least_after <= std::max(0L, to_beat)) return 0;
  long after = 0;
  if (!BestClearBlank(blank, after)) return 0;
  return now - after;
}

void ScreenWriter::FullClear(Look blank) {
  const TermCaps& caps = *caps_;
  if (StyleOf(blank) == Style{} || !caps.bce) {
    pen_.Reset(*out_);
  } else {
    pen_.Set(StyleOf(blank), *out_);
  }
  // A region left by someone else would stop relative moves: the whole
  // screen, to begin with.
  if (!caps.csr.empty() && mover_.top < 0) {
    caps.csr.Append(*out_, 0, term_rows_ - 1);
    mover_.top = 0;
    mover_.bottom = term_rows_ - 1;
    mover_.Lose();
  }
  if (!caps.clear.empty()) {
    *out_ += caps.clear;
    mover_.row = mover_.column = 0;
    ShowBlank(0, kRows - 1, ErasedLook(pen_.Current().fg, pen_.Current().bg));
  } else {
    ShowBlank(0, kRows - 1, kUnknownLook);
  }
  valid_ = true;
}

void ScreenWriter::Update(const std::uint8_t* cells, const CursorState& cursor, std::string& out) {
  const TermCaps& caps = *caps_;
  out_ = &out;
  out.reserve(out.size() + 8192);  // a full screen of glyphs and colours, in one go
  wanted_.Take(cells);
  cursor_wanted_ = cursor;
  const bool show =
      cursor.visible && cursor.row >= 0 && cursor.row < kRows && cursor.column >= 0 && cursor.column < kColumns;
  if (!show && cursor_shown_ != 0 && !caps.civis.empty()) {
    out += caps.civis;
    cursor_shown_ = 0;
  }
  int rows_changed = 0;
  for (int r = 0; r < kRows; ++r) {
    base_[r] = Shows(r, r) ? 0 : -1;
    rows_changed += base_[r] != 0;
  }
  if (!valid_) {
    // Cleared to the blank that leaves least to draw (a window's
    // background rather than the terminal's own).
    Look blank = ErasedLook(kDefaultColour, kDefaultColour);
    long after = 0;
    if (caps.clear.empty() || !BestClearBlank(blank, after)) blank = ErasedLook(kDefaultColour, kDefaultColour);
    FullClear(blank);
  } else if (rows_changed > 0) {
    for (int r = 0; r < kRows; ++r) base_[r] = base_[r] != 0 ? BasePrice(r) : 0;
    const Scroll s = BestScroll();
    // Clearing pays only when most of the screen changes.
    Look blank = kUnknownLook;
    const long clear_gain = rows_changed >= kRows / 2 ? ClearGain(blank, s.gain) : 0;
    if (clear_gain > 0 && clear_gain > s.gain) {
      FullClear(blank);
    } else if (s.gain > 0) {
      DoScroll(s);
    }
  }
  for (int r = 0; r < kRows; ++r) {
    if (Shows(r, r)) continue;
    WriteRow(r);
    // A cell the terminal cannot be given leaves the row short of wanted.
    const WantedRow& wanted = wanted_.Row(r);
    const bool done = std::memcmp(Shown(r), wanted.looks, sizeof wanted.looks) == 0;
    shown_hash_[r] = done ? wanted.hash : HashRow(Shown(r));
    shown_id_[r] = done ? wanted.id : 0;
  }
  if (show) ShowCursor(cursor);
  out_ = nullptr;
}

// The cursor where it is wanted, shown in the PC's shape.
void ScreenWriter::ShowCursor(const CursorState& cursor) {
  const TermCaps& caps = *caps_;
  MoveTo(cursor.row, cursor.column);
  if (cursor_shown_ != 1 && !caps.cnorm.empty()) {
    *out_ += caps.cnorm;
    *out_ += caps.underline_cursor;
    cursor_shape_changed_ = cursor_shape_changed_ || !caps.underline_cursor.empty();
    cursor_shown_ = 1;
  }
}

bool ScreenWriter::LastPicture(std::uint8_t* cells, CursorState& cursor) const {
  if (!wanted_.Known()) return false;
  for (int r = 0; r < kRows; ++r) std::memcpy(cells + r * 2 * kColumns, wanted_.Row(r).cells, 2 * kColumns);
  cursor = cursor_wanted_;
  return true;
}

void ScreenWriter::ShowLines(const std::vector<std::string>& lines, std::string& out) {
  const TermCaps& caps = *caps_;
  out_ = &out;
  pen_.Reset(out);
  if (pen_.LineDrawing() != 0 && !caps.rmacs.empty()) pen_.SetLineDrawing(false, out);
  out += caps.clear;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    caps.cup.Append(out, static_cast<int>(k), 0);
    out += lines[k];
  }
  if (!caps.civis.empty()) out += caps.civis;
  cursor_shown_ = caps.civis.empty() ? -1 : 0;
  mover_.Lose();
  valid_ = false;
  out_ = nullptr;
}

void ScreenWriter::Release(std::string& out) {
  const TermCaps& caps = *caps_;
  out_ = &out;
  if (!caps.csr.empty() && !(mover_.top == 0 && mover_.bottom == term_rows_ - 1)) caps.csr.Append(out, 0, term_rows_ - 1);
  out += caps.sgr0;
  if (pen_.LineDrawing() != 0 && !costs_.sgr0_ends_line_drawing) out += caps.rmacs;
  if (cursor_shown_ != 1) out += caps.cnorm;
  if (cursor_shape_changed_) out += caps.normal_cursor_shape;
  out_ = nullptr;
  Forget();
}

}  // namespace pc::terminal
