#include "pc/terminal/writer_costs.h"

#include <algorithm>
#include <limits>

#include "pc/terminal/cursor_mover.h"

namespace pc::terminal {
namespace {

// Whether `list` (SGR parameters) has `item` among its parameters.
bool HasParameters(const std::string& list, const std::string& item) {
  return !item.empty() && (";" + list + ";").find(";" + item + ";") != std::string::npos;
}

bool Contains(std::string_view text, std::string_view part) {
  return !part.empty() && text.find(part) != std::string_view::npos;
}

}  // namespace

bool SgrParameters(std::string_view capability, std::string& params) {
  if (capability.size() < 4 || capability.substr(0, 2) != "\x1b[" || capability.back() != 'm') return false;
  std::string_view middle = capability.substr(2, capability.size() - 3);
  for (char c : middle) {
    if ((c < '0' || c > '9') && c != ';') return false;
  }
  params.assign(middle);
  return true;
}

void WriterCosts::Setup(const TermCaps& caps) {
  caps_ = &caps;
  // The reset is sgr0's own parameters where sgr0 is one SGR sequence (it
  // may do more than reset the rendition: \E[0;10m also ends line drawing).
  std::string sgr0_params;
  const bool sgr0_is_sgr = SgrParameters(caps.sgr0, sgr0_params);
  combine_sgr = sgr0_is_sgr || Contains(caps.sgr0, "\x1b[m") || Contains(caps.sgr0, "\x1b[0m");
  p_reset = sgr0_is_sgr && !sgr0_params.empty() ? sgr0_params : "0";
  const auto flag = [&](const std::string& cap, std::string& param) {
    param.clear();
    if (!cap.empty() && !SgrParameters(cap, param)) combine_sgr = false;
  };
  flag(caps.bold, p_bold);
  flag(caps.smul, p_smul);
  flag(caps.blink, p_blink);
  flag(caps.rev, p_rev);
  for (int k = 0; k < 16; ++k) {
    p_fg[k].clear();
    p_bg[k].clear();
    if (caps.setaf[k].empty()) continue;
    if (!SgrParameters(caps.setaf[k], p_fg[k]) || !SgrParameters(caps.setab[k], p_bg[k])) combine_sgr = false;
  }
  std::string smacs_params, rmacs_params;
  const bool smacs_is_sgr = SgrParameters(caps.smacs, smacs_params);
  const bool rmacs_is_sgr = SgrParameters(caps.rmacs, rmacs_params);
  sgr0_ends_line_drawing = Contains(caps.sgr0, caps.rmacs) || (rmacs_is_sgr && HasParameters(sgr0_params, rmacs_params));
  sgr_reset_touches_line_drawing = smacs_is_sgr || rmacs_is_sgr;
  reset_ends_line_drawing = rmacs_is_sgr && HasParameters(p_reset, rmacs_params);

  least_region = std::numeric_limits<long>::max();
  for (int top = 0; top < kRows; ++top) {
    for (int bottom = top; bottom < kRows; ++bottom) {
      region[top][bottom] = caps.csr.empty() ? 0 : static_cast<long>(caps.csr.Length(top, bottom));
      least_region = std::min(least_region, region[top][bottom]);
    }
  }
  can_scroll_up = !caps.csr.empty() && (!caps.ind.empty() || !caps.indn.empty());
  can_scroll_down = !caps.csr.empty() && (!caps.ri.empty() || !caps.rin.empty());
  for (int shift = -kRows + 1; shift < kRows; ++shift) scroll_[shift + kRows] = CountScroll(shift);
  least_scroll = static_cast<long>(kNoWay);
  for (int n = 1; n < kRows; ++n) least_scroll = std::min({least_scroll, ScrollCommand(n), ScrollCommand(-n)});
  // A look may be erased where it is a blank in plain rendition, in any
  // colours where the terminal erases in the current ones, else in its own.
  erase_mask = caps.bce ? ~(Look{0x3FF} << 8) : ~Look{0};
  // The shortest of the terminal's own moves forward along a row, to any
  // column but the first: every way of such a move is, in its length, one
  // of those from the first column to some other.
  least_forward_move = kNoWay;
  for (int n = 1; n < kColumns; ++n) least_forward_move = std::min(least_forward_move, MoveAlongRow(caps, 0, n).length);
  least_erasure = std::min(caps.el.empty() ? kNoWay : caps.el.size(), caps.ech.empty() ? kNoWay : caps.ech.Length(1));
  PriceOperations(caps);
}

// The prices rows are weighed by, from the lengths of the terminal's own
// strings: a move is one along a row over half the screen (the move from
// one change to the next), a rendition change one that sets both colours
// (reverse video where there are no colours).
void WriterCosts::PriceOperations(const TermCaps& caps) {
  const auto length = [](std::size_t n) { return static_cast<long>(n); };
  move = length(std::min(MoveAlongRow(caps, 0, kColumns / 2).length, caps.cup.Length(kRows / 2, kColumns / 2)));
  // ESC [ and m around the parameters, and a ; between two.
  if (!caps.setaf[7].empty() && !caps.setab[0].empty()) {
    style = combine_sgr ? length(4 + p_fg[7].size() + p_bg[0].size()) : length(caps.setaf[7].size() + caps.setab[0].size());
  } else {
    style = combine_sgr ? length(3 + p_rev.size()) : length(caps.rev.size());
  }
}

long WriterCosts::CountScroll(int shift) const {
  const TermCaps& caps = *caps_;
  const auto n = static_cast<std::size_t>(shift > 0 ? shift : -shift);
  const std::string& one = shift > 0 ? caps.ind : caps.ri;
  const ParamCap& many = shift > 0 ? caps.indn : caps.rin;
  return static_cast<long>(std::min(one.empty() ? kNoWay : one.size() * n,
                                    many.empty() ? kNoWay : many.Length(static_cast<int>(n))));
}

}  // namespace pc::terminal
