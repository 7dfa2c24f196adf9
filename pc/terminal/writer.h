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
#include <string>
#include <string_view>
#include <vector>

#include "pc/backend.h"
#include "pc/memory.h"
#include "pc/terminal/cells.h"
#include "pc/terminal/terminfo.h"

namespace pc::terminal {

// A set of the columns of a row, one bit each.
struct ColumnSet {
  std::uint64_t low = 0;   // columns 0 to 63
  std::uint64_t high = 0;  // columns 64 on
};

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

 private:
  static constexpr int kRows = kScreenRows;
  static constexpr int kColumns = kScreenColumns;
  // The blanks a scroll may leave, weighed in one update at most.
  static constexpr int kMaxFills = 4;

  struct Scroll {
    int top = 0, bottom = 0, shift = 0;  // shift > 0: the rows move up
    long gain = 0;
    Look fill = kUnknownLook;  // what the rows that come free show
  };

  // Of each wanted row, the sums its price is counted from and its cells
  // are written by: the bytes of the glyphs before each column, the columns
  // where a look ends (the next differs, or the row ends), the columns
  // after which the rendition changes, the columns where a run of blanks
  // long enough to be worth erasing starts, the blanks that could be erased
  // followed by their like, the glyphs that are not blanks, whether any
  // glyph is of the line-drawing set, and the bytes of the cells that
  // cannot be erased.
  struct RowSums {
    std::uint16_t bytes_before[kColumns + 1];
    ColumnSet look_ends, restyles, erasures, blank_pairs, glyphs;
    bool plain;  // every glyph plain (its own one byte)
    bool drawn;
    unsigned fixed_total;
  };
  // Of each wanted row, the prices last counted for it: from which shown
  // row, and over a row of which blank.
  struct RowPrice {
    std::uint64_t from = 0;  // the id the shown row had; 0: none
    long cost = 0;
    Look fill[kMaxFills] = {};
    long fill_cost[kMaxFills] = {};
    int fills = 0, next_fill = 0;
  };
  // A wanted row: the program's cells, their looks, and what is known of
  // them. A row the program moves (a list scrolled) or leaves as it was
  // keeps its entry, prices and all, so rows that show the same cells share
  // one; the id tells entries apart and is never given twice.
  struct alignas(64) WantedRow {
    // Read for every row of every update, so kept together at the front
    // with the cells: the id, the hash, the one look of a uniform row (else
    // kUnknownLook), the least a blank line under it costs.
    std::uint64_t id = 0;
    std::uint64_t hash = 0;
    Look blank = kUnknownLook;
    long least_fill = 0;
    std::uint32_t edge_key = 0;  // the same for the same edge blanks, and only for them
    int edge_blanks = 0;
    Look edge_blank[3];  // the blanks that may be erased among its first two and last cell
    std::uint8_t cells[2 * kColumns];
    RowPrice price;
    Look looks[kColumns];
    RowSums sums;
  };

  // The rows: what the terminal shows and what the program wants.
  Look* Shown(int row) { return &shown_[shown_at_[row] * kColumns]; }
  const Look* Shown(int row) const { return &shown_[shown_at_[row] * kColumns]; }
  WantedRow& Wanted(int row) { return wanted_rows_[wanted_at_[row]]; }
  const WantedRow& Wanted(int row) const { return wanted_rows_[wanted_at_[row]]; }
  const Look* WantedLooks(int row) const { return wanted_rows_[wanted_at_[row]].looks; }
  void TakeCells(const std::uint8_t* cells);
  void FillWanted(WantedRow& entry, const std::uint8_t* cells);
  // Whether shown row `source` shows wanted row `row`: inline below, asked
  // for many pairs of rows in an update.
  bool Shows(int source, int row);
  bool SameLooks(int source, int row);
  void ShowBlank(int from, int to, Look look);
  struct BlankRow;
  const BlankRow& BlankRowOf(Look look);

  // Rendition and line-drawing state.
  void SetPen(const Style& want);
  void ResetPen();
  void SetLineDrawing(bool on);
  bool PenFits(Look look) const;  // inline below: asked for every cell written

  // Cursor movement.
  void MoveTo(int row, int column);
  bool RelativeRowsSafe(int from, int to) const;
  // A way of moving the cursor, weighed by its length and written only
  // once chosen.
  struct Way {
    enum Kind { kNone, kStay, kAbsolute, kMany, kOne, kReturn, kRewrite };
    Kind kind = kNone;
    std::size_t length = static_cast<std::size_t>(-1);
  };
  static void KeepShorter(Way& best, Way::Kind kind, std::size_t length);
  Way VerticalMove(int from, int to) const;
  Way HorizontalMove(int row, int from, int to) const;
  Way MoveAlongRow(int from, int to) const;
  std::size_t RewriteLength(int row, int from, int to, std::size_t limit) const;
  void AppendMove(const Way& way, bool vertical, int row, int from, int to);

  // Writing.
  void PutLook(int row, int column, Look look);
  const Glyph& PenFor(Look look);
  void PutLastCell(int row, int column, Look look);
  bool CanInsert() const;
  void WriteRow(int row);
  // Whether erasing can leave the cell: a blank in plain rendition, in any
  // colours where the terminal erases in the current ones, else in its own.
  bool Erasable(Look look) const { return (look & erase_mask_) == kBlankGlyph; }

  // Scrolling.
  Scroll BestScroll();
  long RowCost(const Look* from, int row) const;
  long LeastRowCost(const Look* from, int row) const;
  long BasePrice(int row);
  long FillPrice(int row, Look fill);
  long FillGain(int fill, int from, int to);
  void DoScroll(const Scroll& s);
  bool ScrollKeepsPen() const;
  Look ScrollFill() const;

  bool BestClearBlank(Look& blank, long& after) const;
  long ClearGain(Look& blank, long to_beat) const;
  void FullClear(Look blank);

  const TermCaps* caps_ = nullptr;
  const CellPainter* painter_ = nullptr;
  std::string* out_ = nullptr;

  // How renditions are sent: as one ECMA-48 SGR sequence of parameters
  // when every rendition capability of the terminal is such a sequence,
  // else capability by capability.
  bool combine_sgr_ = false;
  std::string p_bold_, p_smul_, p_blink_, p_rev_, p_fg_[16], p_bg_[16];
  std::string p_reset_;  // the parameters of the reset, sgr0's own where it is one SGR
  bool sgr0_ends_line_drawing_ = false;
  bool sgr_reset_touches_line_drawing_ = false;
  bool reset_ends_line_drawing_ = false;  // the combined reset
  // What setting each scrolling region costs, by its top and bottom row.
  long region_cost_[kRows][kRows] = {};
  long least_region_cost_ = 0;
  bool can_scroll_up_ = false, can_scroll_down_ = false;
  std::size_t least_forward_move_ = 0;  // no step over cells is shorter than this
  Look erase_mask_ = 0;  // the bits of a look that must read "blank" for erasing to leave it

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

  // Enough entries for the rows of one update and of the one before.
  static constexpr int kWantedEntries = 2 * kRows + 1;
  static_assert(kWantedEntries <= 64, "the entries in use are kept in one 64-bit mask");
  WantedRow wanted_rows_[kWantedEntries] = {};
  int wanted_at_[kRows] = {};
  std::uint64_t next_id_ = 0;
  // At hand for the rows of this update: each wanted row's id and hash, its
  // look where it is one look throughout (else kUnknownLook), and the
  // least it costs over a row of blanks it is not.
  std::uint64_t wanted_id_[kRows] = {};
  std::uint64_t wanted_hash_[kRows] = {};
  Look wanted_blank_[kRows] = {};
  long least_fill_[kRows] = {};
  bool cells_known_ = false;
  CursorState cursor_wanted_;  // the cursor of the last update
  bool valid_ = false;

  bool pen_known_ = false;
  Style pen_;
  int line_drawing_ = -1;        // 0 off, 1 on, -1 unknown
  int row_ = -1, column_ = -1;   // -1: unknown
  int top_ = -1, bottom_ = -1;   // scrolling region; -1: unknown
  int cursor_shown_ = -1;        // 0 hidden, 1 shown, -1 unknown
  bool cursor_shape_changed_ = false;

  // Work space of one update: what writing each row as it stands costs, the
  // blanks a scroll may leave, and the gain of a row a scroll leaves blank.
  long base_[kRows] = {};
  Look fills_[kMaxFills] = {};
  long fill_gain_[kMaxFills][kRows] = {};
  bool fill_gain_known_[kMaxFills][kRows] = {};
};

// A row known to show a wanted row is told at once; rows that differ in
// their hashes differ; others are compared cell by cell.
inline bool ScreenWriter::Shows(int source, int row) {
  if (shown_id_[source] == wanted_id_[row]) return true;
  return shown_hash_[source] == wanted_hash_[row] && SameLooks(source, row);
}

// Whether the cell can be written as it is, with no change of rendition or
// character set.
inline bool ScreenWriter::PenFits(Look look) const {
  if (!pen_known_) return false;
  const Style s = StyleOf(look);
  if (s.flags != pen_.flags || s.bg != pen_.bg || s.fg != pen_.fg) return false;
  const std::uint8_t glyph = GlyphOf(look);
  if (glyph == kBlankGlyph) return true;
  return line_drawing_ == static_cast<int>(painter_->GlyphAt(glyph).line_drawing);
}

// The SGR parameters of a capability of the form ESC [ params m, or false.
bool SgrParameters(std::string_view capability, std::string& params);

}  // namespace pc::terminal
