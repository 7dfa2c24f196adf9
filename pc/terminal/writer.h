// The bytes that bring a terminal from the picture it shows to the one the
// program wants.
//
// The writer keeps what it knows of the terminal between updates: the look
// of every cell of the 80 x 25 screen, the cursor position, the current
// rendition and line-drawing state, the scrolling region, and whether the
// cursor is shown. An update then sends only what changed: a band of rows
// that moved up or down is scrolled (the scrolling region is set when a
// scroll needs it, and left set), the rest is written cell by cell with the
// cheapest cursor movement, one rendition change where the rendition
// changes, and runs of blanks erased where that is shorter.
//
// Nothing here touches the terminal: the bytes are appended to a string.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pc/backend.h"
#include "pc/memory.h"
#include "pc/terminal/cells.h"
#include "pc/terminal/cursor_mover.h"
#include "pc/terminal/pen.h"
#include "pc/terminal/row_writer.h"
#include "pc/terminal/terminfo.h"
#include "pc/terminal/wanted_rows.h"
#include "pc/terminal/writer_costs.h"

namespace pc::terminal {

class ScreenWriter {
 public:
  // `caps` and `painter` must outlive the writer's use.
  void Setup(const TermCaps& caps, const CellPainter& painter);

  // The terminal's size. A change forgets the scrolling region (terminals
  // reset it on a resize) and redraws.
  void SetSize(int rows, int columns);

  // The next update clears the terminal and draws everything.
  void Invalidate() { valid_ = false; }
  // Nothing is known about the terminal any more (it was given back and
  // taken again): the next update starts from scratch.
  void Forget();

  // Appends what makes the terminal show `cells` (80 x 25 pairs of
  // character and attribute) and the cursor.
  void Update(const std::uint8_t* cells, const CursorState& cursor, std::string& out);

  // The cells and the cursor of the last update; false before the first.
  bool LastPicture(std::uint8_t* cells, CursorState& cursor) const;

  // Clears the terminal and shows `lines` from its top left, the cursor
  // hidden. The next update redraws.
  void ShowLines(const std::vector<std::string>& lines, std::string& out);

  // Appends what gives the terminal back in a plain state: the whole screen
  // as scrolling region, normal rendition, the normal character set, the
  // cursor shown in the terminal's own shape if it was given ours. The
  // writer then knows nothing of the terminal.
  void Release(std::string& out);

  // Whether the cursor has been given the PC's shape since the terminal was
  // taken, so that giving it back must restore the terminal's own.
  bool CursorShapeChanged() const { return cursor_shape_changed_; }

  // Which scrolls are weighed: those that bring some changed row a shown
  // row with its looks (found by matching the rows' hashes), or every shift
  // there is, the plain search the first is checked against.
  enum class ScrollSearch { kMatchedRows, kEveryShift };
  void SetScrollSearch(ScrollSearch search) { scroll_search_ = search; }

 private:
  static constexpr int kRows = kScreenRows;
  static constexpr int kColumns = kScreenColumns;

  struct Scroll {
    int top = 0, bottom = 0, shift = 0;  // shift > 0: the rows move up
    long gain = 0;
    Look fill = kUnknownLook;  // what the rows that come free show
    int fill_index = 0;        // of the blanks weighed
    // Of two scrolls that gain the same, the first in the order shift, top,
    // bottom, blank is taken.
    bool Precedes(const Scroll& other) const {
      if (shift != other.shift) return shift < other.shift;
      if (top != other.top) return top < other.top;
      if (bottom != other.bottom) return bottom < other.bottom;
      return fill_index < other.fill_index;
    }
  };

  // The rows the terminal shows, and whether one shows a wanted row.
  Look* Shown(int row) { return &shown_[shown_at_[row] * kColumns]; }
  const Look* Shown(int row) const { return &shown_[shown_at_[row] * kColumns]; }
  bool Shows(int source, int row);
  void ShowBlank(int from, int to, Look look);
  struct BlankRow;
  const BlankRow& BlankRowOf(Look look);
  void MoveTo(int row, int column) { mover_.MoveTo(row, column, Shown(row), wanted_.Looks(row), *out_); }

  // The row writer (row_writer.h), its bytes sent by RowBytes
  // (row_writer.cpp).
  struct RowBytes;
  RowTerminal RowTerms() const { return RowTerminal{caps_, &costs_, term_columns_}; }
  void WriteRow(int row);
  void PutLook(int row, int column, Look look);
  void PutLastCell(int row, int column, Look look);

  // The scroll search (scroll_finder.cpp).
  Scroll BestScroll();
  bool CandidateShifts(bool* candidate);
  long MostGain(int shift);
  // The blanks a scroll may leave, and for each the sums from the top of
  // what each row gains when a scroll leaves it blank in it.
  struct Bands {
    const Look* fills;
    const long (*sums)[kRows + 1];
    int count;
  };
  long BandGain(const Bands& bands, int n, bool coloured) const;
  // A band in the terminal's own blank is left to erasing where the
  // terminal erases any run of cells; where it erases only to the end of a
  // line, the rows' price counts writing most of the blanks, and a scroll
  // may be the shorter way.
  bool LeftToErasing(Look fill) const {
    return fill == ErasedLook(kDefaultColour, kDefaultColour) && !caps_->ech.empty();
  }
  bool FillShifts(const Bands& bands, bool* candidate) const;
  int ScrollFills(Look* fills) const;
  void WeighShift(int shift, const Look* fills, const long (*fill_sums)[kRows + 1], int fill_count, Scroll& best);
  long BasePrice(int row);
  long FillPrice(int row, Look fill);
  void DoScroll(const Scroll& s);
  bool ScrollKeepsPen() const;
  Look ScrollFill() const;

  // Clearing the screen.
  bool BestClearBlank(Look& blank, long& after) const;
  long ClearGain(Look& blank, long to_beat) const;
  void FullClear(Look blank);
  void ShowCursor(const CursorState& cursor);

  const TermCaps* caps_ = nullptr;
  const CellPainter* painter_ = nullptr;
  std::string* out_ = nullptr;
  WriterCosts costs_;
  Pen pen_;
  CursorMover mover_;
  WantedRows wanted_;

  int term_rows_ = kRows, term_columns_ = kColumns;

  // What the terminal shows, row by row: the looks (a scroll moves rows by
  // renumbering them), a hash of each row to tell rows apart at a glance,
  // and the id of the wanted row it is known to show (0: none known).
  Look shown_[kRows * kColumns];
  int shown_at_[kRows] = {};  // where in shown_ each screen row is kept
  std::uint64_t shown_hash_[kRows] = {};
  std::uint64_t shown_id_[kRows] = {};
  // Rows of blanks made last, with their hashes.
  struct BlankRow {
    Look look = kUnknownLook;
    Look looks[kColumns];
    std::uint64_t hash = 0;
  };
  static constexpr int kBlankRows = kMaxFills;
  BlankRow blank_rows_[kBlankRows];
  int next_blank_row_ = 0;

  ScrollSearch scroll_search_ = ScrollSearch::kMatchedRows;
  CursorState cursor_wanted_;  // the cursor of the last update
  bool valid_ = false;
  int cursor_shown_ = -1;  // 0 hidden, 1 shown, -1 unknown
  bool cursor_shape_changed_ = false;

  // Of this update: what writing each row as it stands costs (0: it shows
  // what is wanted).
  long base_[kRows] = {};
};

// A row known to show a wanted row is told at once; rows that differ in
// their hashes differ; others are compared cell by cell, and where they
// agree the shown row is known to show the wanted one from then on.
inline bool ScreenWriter::Shows(int source, int row) {
  const WantedRow& wanted = wanted_.Row(row);
  if (shown_id_[source] == wanted.id) return true;
  if (shown_hash_[source] != wanted.hash) return false;
  if (std::memcmp(Shown(source), wanted.looks, sizeof wanted.looks) != 0) return false;
  shown_id_[source] = wanted.id;
  return true;
}

}  // namespace pc::terminal
