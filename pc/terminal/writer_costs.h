// What the operations of a terminal cost, worked out once when the writer
// is set up for it: how renditions are sent, what setting each scrolling
// region and scrolling by n rows take, which looks erasing can leave, and
// the prices the row writer and the scroll search weigh ways by.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pc/memory.h"
#include "pc/terminal/cells.h"
#include "pc/terminal/terminfo.h"

namespace pc::terminal {

// The cost of a way the terminal does not offer: more than any other.
constexpr std::size_t kNoWay = 1u << 20;

struct WriterCosts {
  static constexpr int kRows = kScreenRows;
  static constexpr int kColumns = kScreenColumns;

  void Setup(const TermCaps& caps);

  // Whether erasing can leave the cell: a blank in plain rendition, in any
  // colours where the terminal erases in the current ones, else in its own.
  bool Erasable(Look look) const { return (look & erase_mask) == kBlankGlyph; }
  // The bytes of scrolling by `shift` rows (up where positive), kNoWay
  // where the terminal cannot.
  long ScrollCommand(int shift) const { return scroll_[shift + kRows]; }

  // Prices a row's change is weighed by, from the terminal's strings: a
  // cursor move and a rendition change (erasures are counted by their own
  // strings, as the row writer sends them), and the least any change of a
  // row costs (a move, a rendition and one byte).
  long move = 0;
  long style = 0;
  long LeastRowChange() const { return move + style + 1; }

  // How renditions are sent: as one ECMA-48 SGR sequence of parameters
  // when every rendition capability of the terminal is such a sequence,
  // else capability by capability.
  bool combine_sgr = false;
  std::string p_bold, p_smul, p_blink, p_rev, p_fg[16], p_bg[16];
  std::string p_reset;  // the parameters of the reset, sgr0's own where it is one SGR
  bool sgr0_ends_line_drawing = false;
  bool sgr_reset_touches_line_drawing = false;
  bool reset_ends_line_drawing = false;  // the combined reset

  // What setting each scrolling region costs, by its top and bottom row.
  long region[kRows][kRows] = {};
  long least_region = 0;
  bool can_scroll_up = false, can_scroll_down = false;
  long least_scroll = 0;  // the least scrolling by some rows costs
  Look erase_mask = 0;  // the bits of a look that must read "blank" for erasing to leave it
  std::size_t least_forward_move = 0;  // no step over cells is shorter than this
  std::size_t least_erasure = 0;       // nor any erasure than this

 private:
  void PriceOperations(const TermCaps& caps);
  long CountScroll(int shift) const;

  long scroll_[2 * kRows] = {};  // by shift + kRows
  const TermCaps* caps_ = nullptr;
};

// The SGR parameters of a capability of the form ESC [ params m, or false.
bool SgrParameters(std::string_view capability, std::string& params);

}  // namespace pc::terminal
