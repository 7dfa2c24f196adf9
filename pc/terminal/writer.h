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

  // Clears the terminal and shows `lines` from its top left, the cursor
  // hidden. The next update redraws.
  void ShowLines(const std::vector<std::string>& lines, std::string& out);

  // Appends what gives the terminal back in a plain state: the whole screen
  // as scrolling region, normal rendition, the normal character set, the
  // cursor shown. The writer then knows nothing of the terminal.
  void Release(std::string& out);

 private:
  static constexpr int kRows = kScreenRows;
  static constexpr int kColumns = kScreenColumns;

  struct Scroll {
    int top = 0, bottom = 0, shift = 0;  // shift > 0: the rows move up
    long gain = 0;
    Look fill = kUnknownLook;  // what the rows that come free show
  };

  // Rendition and line-drawing state.
  void SetPen(const Style& want);
  void ResetPen();
  void SetLineDrawing(bool on);
  bool PenFits(Look look) const;

  // Cursor movement.
  void MoveTo(int row, int column);
  bool RelativeRowsSafe(int from, int to) const;
  bool VerticalMove(int from, int to, std::string& out) const;
  bool HorizontalMove(int row, int from, int to, std::string& out) const;

  // Writing.
  void PutLook(int row, int column, Look look);
  void WriteRow(int row);
  bool Erasable(Look look) const;

  // Scrolling.
  Scroll BestScroll() const;
  long RowCost(const Look* from, const Look* to) const;
  void DoScroll(const Scroll& s);
  bool ScrollKeepsPen() const;
  Look ScrollFill() const;

  long ClearGain(Look& blank) const;
  void FullClear(Look blank);

  const TermCaps* caps_ = nullptr;
  const CellPainter* painter_ = nullptr;
  std::string* out_ = nullptr;

  // How renditions are sent: as one ECMA-48 SGR sequence of parameters
  // when every rendition capability of the terminal is such a sequence,
  // else capability by capability.
  bool combine_sgr_ = false;
  std::string p_bold_, p_smul_, p_blink_, p_rev_, p_fg_[16], p_bg_[16];
  bool sgr0_ends_line_drawing_ = false;
  bool sgr_reset_touches_line_drawing_ = false;
  bool can_scroll_up_ = false, can_scroll_down_ = false;

  int term_rows_ = kRows, term_columns_ = kColumns;
  Look shown_[kRows * kColumns];
  Look wanted_[kRows * kColumns];
  std::uint8_t cells_[kScreenBytes];  // what wanted_ was made from
  bool cells_known_ = false;
  bool valid_ = false;

  bool pen_known_ = false;
  Style pen_;
  int line_drawing_ = -1;        // 0 off, 1 on, -1 unknown
  int row_ = -1, column_ = -1;   // -1: unknown
  int top_ = -1, bottom_ = -1;   // scrolling region; -1: unknown
  int cursor_shown_ = -1;        // 0 hidden, 1 shown, -1 unknown

  // Work space of the cursor movement, kept to spare allocations.
  mutable std::string scratch_;
  std::string move_, vertical_, horizontal_;
};

// The SGR parameters of a capability of the form ESC [ params m, or false.
bool SgrParameters(std::string_view capability, std::string& params);

}  // namespace pc::terminal
