#include "pc/terminal/writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pc::terminal {
namespace {

// Rough costs in bytes, for choosing between ways of drawing a row.
constexpr long kMoveCost = 6;      // a cursor move
constexpr long kStyleCost = 8;     // a rendition change
constexpr int kEraseRunWorth = 6;  // the shortest run of blanks worth erasing
// The least any change of a row costs: a move, a rendition and one byte.
constexpr long kLeastRowChange = kMoveCost + kStyleCost + 1;
// The cost of a way the terminal does not offer: more than any other.
constexpr std::size_t kNoWay = 1u << 20;

// The first column from `c` on, short of `end`, where the rows of looks
// agree (`same`) or differ; `end` where there is none. Four columns at a
// time where the machine compares four at once.
template <bool same>
[[gnu::always_inline]] inline int NextWhere(const Look* a, const Look* b, int c, int end) {
#if defined(__SSE2__)
  for (; c + 4 <= end; c += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + c));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + c));
    int equal = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(x, y)));
    if (!same) equal ^= 0xF;
    if (equal != 0) return c + std::countr_zero(static_cast<unsigned>(equal));
  }
#endif
  while (c < end && (a[c] == b[c]) != same) ++c;
  return c;
}

// The first column from `c` on in the set, or kScreenColumns.
int NextIn(const ColumnSet& set, int c) {
  if (c < 64) {
    const std::uint64_t rest = set.low >> c;
    if (rest != 0) return c + std::countr_zero(rest);
    c = 64;
  }
  const std::uint64_t rest = set.high >> (c - 64);
  return rest != 0 ? c + std::countr_zero(rest) : kScreenColumns;
}

// How many columns from `from` up to (not including) `to` are in the set.
int CountIn(const ColumnSet& set, int from, int to) {
  if (from >= to) return 0;
  const std::uint64_t low = from >= 64 ? 0 : set.low & (~std::uint64_t{0} << from) & (to >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1);
  const std::uint64_t high = to <= 64 ? 0 : set.high & ((std::uint64_t{1} << (to - 64)) - 1) & (from > 64 ? ~std::uint64_t{0} << (from - 64) : ~std::uint64_t{0});
  if ((low | high) == 0) return 0;  // the common case: no member at all
  return std::popcount(low) + std::popcount(high);
}

// The set moved `n` columns down (column c + n becomes column c), n < 64.
ColumnSet ShiftedDown(const ColumnSet& set, int n) {
  if (n == 0) return set;
  return ColumnSet{(set.low >> n) | (set.high << (64 - n)), set.high >> n};
}

// FNV-1a over the row, two looks at a time.
std::uint64_t HashRow(const Look* row) {
  static_assert(kScreenColumns % 2 == 0);
  std::uint64_t hash = 14695981039346656037u;
  for (int c = 0; c < kScreenColumns; c += 2) {
    std::uint64_t pair;
    std::memcpy(&pair, row + c, sizeof pair);
    hash = (hash ^ pair) * 1099511628211u;
  }
  return hash;
}

// Whether `list` (SGR parameters) has `item` among its parameters.
bool HasParameters(const std::string& list, const std::string& item) {
  return !item.empty() && (";" + list + ";").find(";" + item + ";") != std::string::npos;
}

bool Contains(std::string_view text, std::string_view part) {
  return !part.empty() && text.find(part) != std::string_view::npos;
}

void Repeat(std::string& out, const std::string& piece, int times) {
  for (int k = 0; k < times; ++k) out += piece;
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

void ScreenWriter::Setup(const TermCaps& caps, const CellPainter& painter) {
  caps_ = &caps;
  painter_ = &painter;
  cells_known_ = false;

  // The reset is sgr0's own parameters where sgr0 is one SGR sequence (it
  // may do more than reset the rendition: \E[0;10m also ends line drawing).
  std::string sgr0_params;
  const bool sgr0_is_sgr = SgrParameters(caps.sgr0, sgr0_params);
  combine_sgr_ = sgr0_is_sgr || Contains(caps.sgr0, "\x1b[m") || Contains(caps.sgr0, "\x1b[0m");
  p_reset_ = sgr0_is_sgr && !sgr0_params.empty() ? sgr0_params : "0";
  const auto flag = [&](const std::string& cap, std::string& param) {
    param.clear();
    if (!cap.empty() && !SgrParameters(cap, param)) combine_sgr_ = false;
  };
  flag(caps.bold, p_bold_);
  flag(caps.smul, p_smul_);
  flag(caps.blink, p_blink_);
  flag(caps.rev, p_rev_);
  for (int k = 0; k < 16; ++k) {
    p_fg_[k].clear();
    p_bg_[k].clear();
    if (caps.setaf[k].empty()) continue;
    if (!SgrParameters(caps.setaf[k], p_fg_[k]) || !SgrParameters(caps.setab[k], p_bg_[k])) combine_sgr_ = false;
  }
  std::string smacs_params, rmacs_params;
  const bool smacs_is_sgr = SgrParameters(caps.smacs, smacs_params);
  const bool rmacs_is_sgr = SgrParameters(caps.rmacs, rmacs_params);
  sgr0_ends_line_drawing_ = Contains(caps.sgr0, caps.rmacs) || (rmacs_is_sgr && HasParameters(sgr0_params, rmacs_params));
  sgr_reset_touches_line_drawing_ = smacs_is_sgr || rmacs_is_sgr;
  reset_ends_line_drawing_ = rmacs_is_sgr && HasParameters(p_reset_, rmacs_params);
  least_region_cost_ = std::numeric_limits<long>::max();
  for (int top = 0; top < kRows; ++top) {
    for (int bottom = top; bottom < kRows; ++bottom) {
      region_cost_[top][bottom] = caps.csr.empty() ? 0 : static_cast<long>(caps.csr.Length(top, bottom));
      least_region_cost_ = std::min(least_region_cost_, region_cost_[top][bottom]);
    }
  }
  for (WantedRow& entry : wanted_rows_) {
    entry.price.from = 0;
    entry.price.fills = 0;
  }
  for (int r = 0; r < kRows; ++r) shown_at_[r] = r;
  // A look may be erased where it is a blank in plain rendition, in any
  // colours where the terminal erases in the current ones, else in its own.
  erase_mask_ = caps.bce ? ~(Look{0x3FF} << 8) : ~Look{0};
  // The shortest of the terminal's own moves forward along a row, to any
  // column but the first: every way of such a move is, in its length, one
  // of those from the first column to some other.
  least_forward_move_ = kNoWay;
  for (int n = 1; n < kColumns; ++n) least_forward_move_ = std::min(least_forward_move_, MoveAlongRow(0, n).length);
  can_scroll_up_ = !caps.csr.empty() && (!caps.ind.empty() || !caps.indn.empty());
  can_scroll_down_ = !caps.csr.empty() && (!caps.ri.empty() || !caps.rin.empty());
  Forget();
}

void ScreenWriter::SetSize(int rows, int columns) {
  if (rows == term_rows_ && columns == term_columns_) return;
  term_rows_ = rows;
  term_columns_ = columns;
  top_ = bottom_ = -1;
  row_ = column_ = -1;
  valid_ = false;
}

void ScreenWriter::Forget() {
  valid_ = false;
  pen_known_ = false;
  pen_ = Style{};
  line_drawing_ = -1;
  row_ = column_ = -1;
  top_ = bottom_ = -1;
  cursor_shown_ = -1;
  cursor_shape_changed_ = false;
}

// --- rendition ---

void ScreenWriter::SetPen(const Style& wanted) {
  if (pen_known_ && wanted == pen_) return;  // the common case: a run of cells in one colour
  const TermCaps& caps = *caps_;
  Style want = wanted;
  std::uint8_t supported = static_cast<std::uint8_t>((caps.bold.empty() ? 0 : kBold) | (caps.smul.empty() ? 0 : kUnderline) |
                                                     (caps.blink.empty() ? 0 : kBlink) | (caps.rev.empty() ? 0 : kReverse));
  want.flags &= supported;
  if (want.fg >= 0 && caps.setaf[want.fg].empty()) want.fg = kDefaultColour;
  if (want.bg >= 0 && caps.setab[want.bg].empty()) want.bg = kDefaultColour;

  const bool reset = !pen_known_ || (pen_.flags & ~want.flags) != 0 ||
                     (want.fg == kDefaultColour && pen_.fg != kDefaultColour) ||
                     (want.bg == kDefaultColour && pen_.bg != kDefaultColour);
  Style now = reset ? Style{} : pen_;
  const std::uint8_t add = want.flags & ~now.flags;
  const bool set_fg = want.fg >= 0 && want.fg != now.fg;
  const bool set_bg = want.bg >= 0 && want.bg != now.bg;
  if (!reset && add == 0 && !set_fg && !set_bg) return;

  std::string& out = *out_;
  if (combine_sgr_) {
    out += "\x1b[";
    bool first = true;
    const auto param = [&](const std::string& p) {
      if (!first) out += ';';
      out += p;
      first = false;
    };
    if (reset) param(p_reset_);
    if (add & kBold) param(p_bold_);
    if (add & kUnderline) param(p_smul_);
    if (add & kBlink) param(p_blink_);
    if (add & kReverse) param(p_rev_);
    if (set_fg) param(p_fg_[want.fg]);
    if (set_bg) param(p_bg_[want.bg]);
    out += 'm';
    if (reset && reset_ends_line_drawing_) {
      line_drawing_ = 0;
    } else if (reset && sgr_reset_touches_line_drawing_) {
      line_drawing_ = -1;
    }
  } else {
    if (reset) {
      out += caps.sgr0;
      // Whether a reset leaves line drawing alone is not known unless sgr0
      // says so: the next glyph sets it either way.
      line_drawing_ = sgr0_ends_line_drawing_ ? 0 : -1;
    }
    if (add & kBold) out += caps.bold;
    if (add & kUnderline) out += caps.smul;
    if (add & kBlink) out += caps.blink;
    if (add & kReverse) out += caps.rev;
    if (set_fg) out += caps.setaf[want.fg];
    if (set_bg) out += caps.setab[want.bg];
  }
  now.flags |= add;
  if (set_fg) now.fg = want.fg;
  if (set_bg) now.bg = want.bg;
  pen_ = now;
  pen_known_ = true;
}

void ScreenWriter::ResetPen() {
  pen_known_ = false;
  SetPen(Style{});
}

void ScreenWriter::SetLineDrawing(bool on) {
  if (line_drawing_ == static_cast<int>(on)) return;
  *out_ += on ? caps_->smacs : caps_->rmacs;
  line_drawing_ = on;
}

// --- cursor movement ---

// Whether moving the cursor from row `from` to row `to` with relative
// moves ends where it should: the scrolling region's margins stop them, and
// a line feed or reverse index on a margin would scroll.
bool ScreenWriter::RelativeRowsSafe(int from, int to) const {
  if (top_ < 0) return false;
  const int lo = std::min(from, to), hi = std::max(from, to);
  if (top_ == 0 && bottom_ >= term_rows_ - 1) return true;
  return (lo >= top_ && hi <= bottom_) || hi < top_ || lo > bottom_;
}

// A way that is shorter than the best so far takes its place (the first of
// equally short ones stays).
void ScreenWriter::KeepShorter(Way& best, Way::Kind kind, std::size_t length) {
  if (length < best.length) best = Way{kind, length};
}

// The shortest way from row `from` to row `to`, in the same column, by its
// length; kind kNone when there is none.
ScreenWriter::Way ScreenWriter::VerticalMove(int from, int to) const {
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

// The shortest way from column `from` to column `to` on row `row`, by its
// length; kind kNone when there is none.
ScreenWriter::Way ScreenWriter::HorizontalMove(int row, int from, int to) const {
  if (to == from) return Way{Way::kStay, 0};
  Way best = MoveAlongRow(from, to);
  if (to > from) {
    const std::size_t rewrite = RewriteLength(row, from, to, best.length);
    if (rewrite != kNoWay) KeepShorter(best, Way::kRewrite, rewrite);
  }
  return best;
}

// The bytes of writing the cells from column `from` to `to` on `row` again,
// when they are shown as wanted and need no change of rendition and that is
// shorter than `limit`; else kNoWay.
std::size_t ScreenWriter::RewriteLength(int row, int from, int to, std::size_t limit) const {
  if (static_cast<std::size_t>(to - from) >= limit) return kNoWay;
  const Look* shown = Shown(row);
  const Look* wanted = WantedLooks(row);
  std::size_t length = 0;
  for (int c = from; c < to; ++c) {
    if (shown[c] != wanted[c] || !PenFits(shown[c])) return kNoWay;
    length += painter_->GlyphAt(GlyphOf(shown[c])).length;
    if (length >= limit) return kNoWay;
  }
  return length;
}

// The shortest way from column `from` to column `to` by the terminal's
// own moves.
ScreenWriter::Way ScreenWriter::MoveAlongRow(int from, int to) const {
  const TermCaps& caps = *caps_;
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

// Writes a way chosen above: `vertical` for rows, else for columns on `row`.
void ScreenWriter::AppendMove(const Way& way, bool vertical, int row, int from, int to) {
  const TermCaps& caps = *caps_;
  std::string& out = *out_;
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
    case Way::kRewrite: {
      char run[4 * kColumns];
      std::size_t length = 0;
      const Look* shown = Shown(row);
      for (int c = from; c < to; ++c) {
        const Glyph& g = painter_->GlyphAt(GlyphOf(shown[c]));
        std::memcpy(run + length, g.text, sizeof g.text);
        length += g.length;
      }
      out.append(run, length);
      return;
    }
  }
}

void ScreenWriter::MoveTo(int row, int column) {
  if (row == row_ && column == column_) return;
  const TermCaps& caps = *caps_;
  if (!caps.msgr && pen_known_ && pen_.flags != 0) ResetPen();
  // A step over a cell or two shown as wanted: writing them again is
  // shorter than any move the terminal has, where it is shorter than the
  // full address too (the choice the weighing below makes, made at once).
  if (row == row_ && column > column_ && column_ >= 0 && column - column_ <= 2) {
    const std::size_t length = RewriteLength(row, column_, column, least_forward_move_);
    if (length < caps.cup.Length(row, column)) {
      AppendMove(Way{Way::kRewrite, length}, false, row, column_, column);
      column_ = column;
      return;
    }
  }
  // The full address, or home, unless moving from where the cursor is is
  // shorter; only the way chosen is written.
  const std::size_t address = caps.cup.Length(row, column);
  const bool home = row == 0 && column == 0 && !caps.home.empty() && caps.home.size() <= address;
  const std::size_t best = home ? caps.home.size() : address;
  if (row_ >= 0 && column_ >= 0) {
    const Way vertical = VerticalMove(row_, row);
    if (vertical.kind != Way::kNone && vertical.length < best) {
      const Way horizontal = HorizontalMove(row, column_, column);
      if (horizontal.kind != Way::kNone && vertical.length + horizontal.length < best) {
        AppendMove(vertical, true, row, row_, row);
        AppendMove(horizontal, false, row, column_, column);
        row_ = row;
        column_ = column;
        return;
      }
    }
  }
  if (home) {
    *out_ += caps.home;
  } else {
    caps.cup.Append(*out_, row, column);
  }
  row_ = row;
  column_ = column;
}

// --- writing ---

// Sets the rendition and character set of the look; returns its glyph.
const Glyph& ScreenWriter::PenFor(Look look) {
  SetPen(StyleOf(look));
  const std::uint8_t code = GlyphOf(look);
  const Glyph& g = painter_->GlyphAt(code);
  if (g.line_drawing) {
    SetLineDrawing(true);
  } else if (code != kBlankGlyph) {
    SetLineDrawing(false);
  }
  return g;
}

void ScreenWriter::PutLook(int row, int column, Look look) {
  if (row == term_rows_ - 1 && column == term_columns_ - 1 && caps_->am && !caps_->xenl) {
    PutLastCell(row, column, look);
    return;
  }
  const Glyph& g = PenFor(look);
  out_->append(g.text, g.length);
  // After the last column the cursor waits to wrap, which terminals handle
  // differently: its position is taken as unknown.
  if (column + 1 >= term_columns_) {
    row_ = column_ = -1;
  } else {
    column_ = column + 1;
  }
}

bool ScreenWriter::CanInsert() const {
  const TermCaps& caps = *caps_;
  return !caps.ich1.empty() || !caps.ich.empty() || (!caps.smir.empty() && !caps.rmir.empty());
}

// The bottom-right cell of a terminal that wraps as soon as a line is full:
// writing it would scroll the screen. With the margins turned off it is
// written as any other; else it is written one column early and pushed into
// place by inserting the cell before it.
void ScreenWriter::PutLastCell(int row, int column, Look look) {
  const TermCaps& caps = *caps_;
  std::string& out = *out_;
  if (!caps.rmam.empty() && !caps.smam.empty()) {
    const Glyph& g = PenFor(look);
    out += caps.rmam;
    out.append(g.text, g.length);
    out += caps.smam;
    row_ = column_ = -1;
    return;
  }
  if (column == 0 || !CanInsert()) {
    row_ = column_ = -1;
    return;
  }
  const Look before = WantedLooks(row)[column - 1];
  MoveTo(row, column - 1);
  const Glyph& last = PenFor(look);
  out.append(last.text, last.length);
  column_ = column;
  MoveTo(row, column - 1);
  const bool insert_mode = caps.ich1.empty() && caps.ich.empty();
  if (!caps.ich1.empty()) {
    out += caps.ich1;
  } else if (!caps.ich.empty()) {
    caps.ich.Append(out, 1);
  } else {
    out += caps.smir;
  }
  const Glyph& g = PenFor(before);
  out.append(g.text, g.length);
  if (insert_mode) out += caps.rmir;
  Shown(row)[column - 1] = before;
  column_ = column;
}

void ScreenWriter::WriteRow(int row) {
  const TermCaps& caps = *caps_;
  Look* shown = Shown(row);
  const Look* wanted = WantedLooks(row);
  int last = kColumns - 1;
  while (last >= 0 && shown[last] == wanted[last]) --last;
  int c = 0;
  while (c <= last) {
    if (shown[c] == wanted[c]) {
      ++c;
      continue;
    }
    const Look look = wanted[c];
    if (Erasable(look) && (!caps.el.empty() || !caps.ech.empty())) {
      const int run = NextIn(Wanted(row).sums.look_ends, c) + 1 - c;  // the cells in this look from here
      int need = run;  // the cells of the run that must change
      while (need > 0 && shown[c + need - 1] == wanted[c + need - 1]) --need;
      const Style erase = StyleOf(look);
      const int bg = erase.bg;
      const bool to_end = c + run == kColumns && !caps.el.empty() &&
                          (term_columns_ == kColumns || bg == kDefaultColour);
      std::size_t write_cost = static_cast<std::size_t>(need);
      // Writing the last column leaves the cursor where the next move must
      // address it in full.
      if (c + need == term_columns_) write_cost += 4;
      if (to_end && caps.el.size() < write_cost) {
        MoveTo(row, c);
        SetPen(erase);
        *out_ += caps.el;
        std::fill(shown + c, shown + kColumns, look);
        return;
      }
      if (!caps.ech.empty()) {
        // After erasing the cursor is still at the run's start; after
        // writing it is past the cells written.
        int next = c + run;
        while (next <= last && shown[next] == wanted[next]) ++next;
        std::size_t extra = 0;
        if (next <= last) {
          const std::size_t from_start = std::min(caps.cuf.empty() ? kNoWay : caps.cuf.Length(next - c),
                                                  caps.hpa.empty() ? kNoWay : caps.hpa.Length(next));
          const std::size_t after_write = next == c + need ? 0 : std::min<std::size_t>(from_start, static_cast<std::size_t>(next - c - need));
          extra = from_start > after_write ? from_start - after_write : 0;
        }
        if (caps.ech.Length(run) + extra < write_cost) {
          MoveTo(row, c);
          SetPen(erase);
          caps.ech.Append(*out_, run);
          std::fill(shown + c, shown + c + run, look);
          c += run;
          continue;
        }
      }
    }
    MoveTo(row, c);
    PutLook(row, c, look);
    shown[c] = look;
    ++c;
    // The cells that follow in the same rendition and character set go
    // out as they are, short of the last column and of runs of blanks
    // (which may be erased; a lone blank never is): up to the first cell
    // shown as wanted, the first change of rendition, the first blank
    // followed by its like, the first glyph of the other character set.
    if (column_ != c || !pen_known_) continue;
    const RowSums& sums = Wanted(row).sums;
    const bool erases = !caps.el.empty() || !caps.ech.empty();
    const int end = std::min(last + 1, std::min(term_columns_, kColumns) - 1);
    int stop = NextWhere<true>(shown, wanted, c, end);
    stop = std::min(stop, NextIn(sums.restyles, c - 1) + 1);
    if (erases) stop = std::min(stop, NextIn(sums.blank_pairs, c));
    // In a row with no line-drawing glyph, every glyph is of the other
    // set where line drawing is on or unknown, and none where it is off.
    if (line_drawing_ != 0 && !sums.drawn) stop = std::min(stop, NextIn(sums.glyphs, c));
    // Held in locals: the byte stores below could otherwise alias them.
    const CellPainter& painter = *painter_;
    const int drawing = line_drawing_;
    char run[4 * kColumns];
    std::size_t length = 0;
    const int from = c;
    if (sums.plain) {
      for (; c < stop; ++c) run[length++] = static_cast<char>(GlyphOf(wanted[c]));
    }
    for (; c < stop; ++c) {
      const Glyph& g = painter.GlyphAt(GlyphOf(wanted[c]));
      if (sums.drawn && GlyphOf(wanted[c]) != kBlankGlyph && static_cast<int>(g.line_drawing) != drawing) break;
      std::memcpy(run + length, g.text, sizeof g.text);
      length += g.length;
    }
    std::copy(wanted + from, wanted + c, shown + from);
    out_->append(run, length);
    column_ = c;
  }
}

// --- scrolling ---

// An estimate of the bytes that turn row `from` into row `to`: a cursor move
// per run of changes (a short gap is written through), a rendition change
// where the cell does not fit the last one, the glyphs, and long runs of
// blanks erased.
long ScreenWriter::RowCost(const Look* from, int row) const {
  const Look* to = WantedLooks(row);
  const RowSums& sums = Wanted(row).sums;
  long cost = 0;
  Look pen = StyleBitsOf(kUnknownLook);  // fits nothing
  // Where the cells since the last change began; far back before the first
  // change and after an erasure (the cursor is not past the cells then).
  constexpr int kFar = -2 * kColumns;
  int since = kFar;
  int blank_end = 0;  // where the run of blanks measured last needs no more change
  // The next start of a run worth erasing and the next change of
  // rendition, from the column they were last looked for.
  int next_erasure = -1, next_restyle = -1;
  int c = 0;
  for (;;) {
    c = NextWhere<false>(from, to, c, kColumns);
    if (c >= kColumns) break;
    cost += std::min<long>(c - since, kMoveCost);
    // A run of changed cells: up to the next run of blanks long enough to
    // be erased, its glyphs and renditions counted from the row's sums.
    for (;;) {
      if (c > next_erasure) next_erasure = NextIn(sums.erasures, c);
      const int end = NextWhere<true>(from, to, c, next_erasure);
      if (end > c) {
        if (StyleBitsOf(to[c]) != pen) cost += kStyleCost;
        if (c > next_restyle) next_restyle = NextIn(sums.restyles, c);
        if (next_restyle < end - 1) cost += kStyleCost * CountIn(sums.restyles, next_restyle, end - 1);
        pen = StyleBitsOf(to[end - 1]);
        cost += sums.bytes_before[end] - sums.bytes_before[c];
        c = end;
        if (c >= kColumns || from[c] == to[c]) {
          since = c;
          break;
        }
      }
      const Look look = to[c];
      if (StyleBitsOf(look) != pen) {
        cost += kStyleCost;
        pen = StyleBitsOf(look);
      }
      // As WriteRow erases: the whole run of the blank, over cells that
      // show it already, up to the last that must change. A cell inside
      // the run measured last has the same end.
      if (c >= blank_end) {
        blank_end = NextIn(sums.look_ends, c) + 1;
        while (blank_end > c + 1 && from[blank_end - 1] == look) --blank_end;
      }
      if (blank_end - c >= kEraseRunWorth) {
        cost += kEraseRunWorth - 1;
        c = blank_end;
        since = kFar;  // the cursor stays at the run's start
        break;
      }
      cost += sums.bytes_before[c + 1] - sums.bytes_before[c];
      ++c;
      if (c >= kColumns || from[c] == to[c]) {
        since = c;
        break;
      }
    }
  }
  return cost;
}

// The least RowCost can come to: nothing for a row that shows what is
// wanted, else a move, a rendition and the glyphs of the cells that must
// change and cannot be erased, or one erasure.
long ScreenWriter::LeastRowCost(const Look* from, int row) const {
  const Look* to = WantedLooks(row);
  const std::uint16_t* bytes = Wanted(row).sums.bytes_before;
  const Look erase_mask = erase_mask_;
  unsigned changed = 0, fixed = 0;
  for (int c = 0; c < kColumns; ++c) {
    const unsigned differs = from[c] != to[c];
    changed |= differs;
    const unsigned erasable = (to[c] & erase_mask) == kBlankGlyph;
    fixed += (differs & (erasable ^ 1)) * static_cast<unsigned>(bytes[c + 1] - bytes[c]);
  }
  if (changed == 0) return 0;
  return kMoveCost + kStyleCost + std::max(1u, fixed);
}

// The price of changing shown row `row` into the wanted one, counted again
// only where the shown row is not the one it was last counted from (a list
// scrolled by a line brings each row's price along with its wanted row).
long ScreenWriter::BasePrice(int row) {
  RowPrice& price = Wanted(row).price;
  const std::uint64_t from = shown_id_[row];
  if (from == 0 || price.from != from) {
    price.cost = RowCost(Shown(row), row);
    price.from = from;
  }
  return price.cost;
}

// The price of drawing wanted row `row` over a row of blanks in `fill`,
// kept as the base price is.
long ScreenWriter::FillPrice(int row, Look fill) {
  RowPrice& price = Wanted(row).price;
  for (int k = 0; k < price.fills; ++k)
    if (price.fill[k] == fill) return price.fill_cost[k];
  // A new blank takes the place of the one counted longest ago.
  const int k = price.fills < kMaxFills ? price.fills++ : price.next_fill;
  price.next_fill = (k + 1) % kMaxFills;
  price.fill[k] = fill;
  price.fill_cost[k] = RowCost(BlankRowOf(fill).looks, row);
  return price.fill_cost[k];
}

// Whether the rows show the same looks; where they do, the shown row is
// known to show the wanted one from then on.
bool ScreenWriter::SameLooks(int source, int row) {
  if (std::memcmp(Shown(source), WantedLooks(row), sizeof(Look) * kColumns) != 0) return false;
  shown_id_[source] = wanted_id_[row];
  return true;
}

// The rows a scroll brings in are blank in the current colours where the
// terminal erases so and the rows end with the screen (else they would
// paint beyond it), and in the terminal's own colours otherwise.
bool ScreenWriter::ScrollKeepsPen() const {
  return caps_->bce && pen_known_ && pen_.flags == 0 && term_columns_ == kColumns;
}

Look ScreenWriter::ScrollFill() const {
  return ScrollKeepsPen() ? ErasedLook(pen_.fg, pen_.bg) : ErasedLook(kDefaultColour, kDefaultColour);
}

// The gain of the rows `from` to `to` when a scroll leaves them blank in
// fill `fill`, each row weighed once per update.
long ScreenWriter::FillGain(int fill, int from, int to) {
  long gain = 0;
  for (int r = from; r <= to; ++r) {
    if (!fill_gain_known_[fill][r]) {
      fill_gain_[fill][r] = base_[r] - FillPrice(r, fills_[fill]);
      fill_gain_known_[fill][r] = true;
    }
    gain += fill_gain_[fill][r];
  }
  return gain;
}

// The scroll that saves most over writing the changed rows as they stand.
// Every shift that brings some changed row where it is wanted is a
// candidate; rows are matched by their hashes, and a candidate is weighed
// in full only when what it could save at most (every matched row saved,
// every other row at least a minimal change) can still beat the best so
// far. The choice is the one a full search in the order shift, top,
// bottom, fill would make.
ScreenWriter::Scroll ScreenWriter::BestScroll() {
  Scroll best;
  if (!can_scroll_up_ && !can_scroll_down_) return best;
  const TermCaps& caps = *caps_;

  // The blank the rows that come free are filled with: as the pen leaves
  // them, or, where the terminal erases in the current colours, a blank
  // at the edge of a changed row (a frame, a bar) for a rendition change.
  Look* fills = fills_;
  fills[0] = ScrollFill();
  int fill_count = 1;
  if (caps.bce && term_columns_ == kColumns) {
    // Rows one under the other mostly have the same edges: a row with the
    // edges of the row last looked at adds nothing.
    std::uint64_t last = ~std::uint64_t{0};  // no row's key
    for (int r = 0; r < kRows && fill_count < kMaxFills; ++r) {
      if (base_[r] == 0) continue;
      const WantedRow& entry = Wanted(r);
      if (entry.edge_key == last) continue;
      last = entry.edge_key;
      for (int e = 0; e < entry.edge_blanks && fill_count < kMaxFills; ++e) {
        const Look look = entry.edge_blank[e];
        if (std::find(fills, fills + fill_count, look) == fills + fill_count) fills[fill_count++] = look;
      }
    }
  }
  // The most the n rows a scroll of n leaves blank can gain, for each fill
  // and n: n times the most one row could gain; and the prefix sums of what
  // each row could gain at most.
  // Rows other than those of one blank throughout are bounded alike for
  // every fill: their prefix sums are shared, and a fill gets sums of its
  // own only where some row is a row of it.
  long shared_bound[kRows + 1];
  long own_bound[kMaxFills][kRows + 1];
  const long* fill_bound[kMaxFills];
  long most_of_one[kMaxFills];
  long most_of_any = 0;
  shared_bound[0] = 0;
  long shared_most = 0;
  int uniform_rows = 0;
  for (int r = 0; r < kRows; ++r) {
    const long most = base_[r] - least_fill_[r];
    shared_bound[r + 1] = shared_bound[r] + most;
    shared_most = std::max(shared_most, most);
    uniform_rows += wanted_blank_[r] != kUnknownLook;
  }
  for (int k = 0; k < fill_count; ++k) {
    std::fill(std::begin(fill_gain_known_[k]), std::end(fill_gain_known_[k]), false);
    fill_bound[k] = shared_bound;
    most_of_one[k] = shared_most;
    if (uniform_rows > 0 && std::find(wanted_blank_, wanted_blank_ + kRows, fills[k]) != wanted_blank_ + kRows) {
      long* bound = own_bound[k];
      bound[0] = 0;
      most_of_one[k] = 0;
      for (int r = 0; r < kRows; ++r) {
        const long most = wanted_blank_[r] == fills[k] ? base_[r] : base_[r] - least_fill_[r];
        bound[r + 1] = bound[r] + most;
        most_of_one[k] = std::max(most_of_one[k], most);
      }
      fill_bound[k] = bound;
    }
    most_of_any = std::max(most_of_any, most_of_one[k]);
  }
  const auto fill_most = [&](int k, int n) { return n * most_of_one[k]; };
  const auto fill_most_any = [&](int n) { return n * most_of_any; };

  // The candidates, with the most each could save.
  struct Candidate {
    int shift;
    long most;
  };
  Candidate candidates[2 * kRows];
  int candidate_count = 0;
  // The shifts that bring some changed row a shown row with its hash,
  // found through a table of the shown rows by their hashes; bit
  // shift + kRows of `hashed` for each.
  static_assert(2 * kRows <= 64);
  std::uint64_t hashed = 0;
  constexpr int kBuckets = 64;
  std::int8_t first[kBuckets], next[kRows];
  std::fill(std::begin(first), std::end(first), -1);
  for (int source = kRows - 1; source >= 0; --source) {
    const int bucket = static_cast<int>(shown_hash_[source] % kBuckets);
    next[source] = first[bucket];
    first[bucket] = static_cast<std::int8_t>(source);
  }
  int changed[kRows], changed_count = 0;  // the rows that change, top down
  for (int r = 0; r < kRows; ++r) {
    if (base_[r] == 0) continue;
    changed[changed_count++] = r;
    const std::uint64_t hash = wanted_hash_[r];
    for (int source = first[hash % kBuckets]; source >= 0; source = next[source])
      if (shown_hash_[source] == hash) hashed |= std::uint64_t{1} << (source - r + kRows);
  }
  hashed &= ~(std::uint64_t{1} << kRows);
  if (!can_scroll_up_) hashed &= (std::uint64_t{1} << kRows) - 1;
  if (!can_scroll_down_) hashed &= ~((std::uint64_t{1} << kRows) - 1);
  for (; hashed != 0; hashed &= hashed - 1) {
    const int shift = std::countr_zero(hashed) - kRows;
    // A row that does not change gains nothing either way.
    bool matches = false;
    long most = fill_most_any(std::abs(shift));
    for (int i = 0; i < changed_count; ++i) {
      const int r = changed[i], source = r + shift;
      if (source < 0 || source >= kRows) continue;
      const bool same = Shows(source, r);
      matches = matches || same;
      most += std::max(0L, same ? base_[r] : base_[r] - kLeastRowChange);
    }
    if (matches) candidates[candidate_count++] = Candidate{shift, most};
  }
  // Most first; a few, sorted in place, equals in their order.
  for (int i = 1; i < candidate_count; ++i) {
    const Candidate moving = candidates[i];
    int j = i;
    for (; j > 0 && candidates[j - 1].most < moving.most; --j) candidates[j] = candidates[j - 1];
    candidates[j] = moving;
  }

  const auto precedes = [](const Scroll& a, int k, const Scroll& b, int b_k) {
    if (a.shift != b.shift) return a.shift < b.shift;
    if (a.top != b.top) return a.top < b.top;
    if (a.bottom != b.bottom) return a.bottom < b.bottom;
    return k < b_k;
  };
  int best_fill = 0;
  for (int i = 0; i < candidate_count; ++i) {
    const int shift = candidates[i].shift;
    const int n = std::abs(shift);
    const long command =
        static_cast<long>(shift > 0 ? std::min(caps.ind.empty() ? kNoWay : caps.ind.size() * static_cast<std::size_t>(n),
                                               caps.indn.empty() ? kNoWay : caps.indn.Length(n))
                                    : std::min(caps.ri.empty() ? kNoWay : caps.ri.size() * static_cast<std::size_t>(n),
                                               caps.rin.empty() ? kNoWay : caps.rin.Length(n)));
    if (candidates[i].most - command - kMoveCost < best.gain) continue;
    // Closer: a row the shift does not bring costs at least the glyphs of
    // its cells that must change and cannot be erased.
    if (best.gain > 0) {
      long most = candidates[i].most;
      for (int r = 0; r < kRows && most - command - kMoveCost >= best.gain; ++r) {
        const int source = r + shift;
        if (source < 0 || source >= kRows || base_[r] <= kLeastRowChange) continue;
        if (Shows(source, r)) continue;
        most -= base_[r] - kLeastRowChange - std::max(0L, base_[r] - LeastRowCost(Shown(source), r));
      }
      if (most - command - kMoveCost < best.gain) continue;
    }
    long moved[kRows + 1] = {};  // prefix sums of the gain of a row that gets row r + shift
    for (int r = 0; r < kRows; ++r) {
      const int source = r + shift;
      long gain = 0;
      if (source >= 0 && source < kRows) {
        gain = base_[r] - (Shows(source, r) ? 0 : RowCost(Shown(source), r));
      }
      moved[r + 1] = moved[r] + gain;
    }
    long moved_most = 0;
    for (int r = 0; r < kRows; ++r) moved_most += std::max(0L, moved[r + 1] - moved[r]);
    // The fills that could still make the best scroll of this shift.
    bool fill_fits[kMaxFills];
    bool any_fill = false;
    for (int k = 0; k < fill_count; ++k) {
      fill_fits[k] = moved_most + fill_most(k, n) - command - kMoveCost - (k == 0 ? 0 : kStyleCost) >= best.gain;
      any_fill = any_fill || fill_fits[k];
    }
    if (!any_fill) continue;
    // A region leaves the band of n rows from `f` blank (at its bottom when
    // it moves up, at its top when it moves down) and moves the rest. A
    // region's gain is what its moved rows gain less its setting, plus what
    // the band gains with the fill: the two are weighed apart. For each band,
    // what it could gain at most: the moved rows with the best other end and
    // no region to set, and the band's rows at most.
    const int first_band = shift > 0 ? 1 : 0, last_band = shift > 0 ? kRows - n : kRows - 1 - n;
    long moved_end[kRows + 2];  // shift > 0: the least moved[top], top < f; else the most moved[bottom + 1]
    if (shift > 0) {
      moved_end[0] = moved[0];
      for (int f = 1; f <= kRows; ++f) moved_end[f] = std::min(moved_end[f - 1], moved[f]);
    } else {
      moved_end[kRows + 1] = moved[kRows];
      for (int r = kRows; r >= 0; --r) moved_end[r] = std::max(moved_end[r + 1], moved[r]);
    }
    long fill_part[kRows];
    std::fill(fill_part, fill_part + kRows, std::numeric_limits<long>::min() / 2);
    // Fills that share their sums are taken together, at the least
    // rendition change among them.
    long shared_style = -1;
    for (int k = 0; k < fill_count; ++k) {
      if (!fill_fits[k]) continue;
      const long style = k == 0 ? 0 : kStyleCost;
      if (fill_bound[k] == shared_bound) {
        if (shared_style < 0 || style < shared_style) shared_style = style;
        continue;
      }
      for (int f = first_band; f <= last_band; ++f)
        fill_part[f] = std::max(fill_part[f], fill_bound[k][f + n] - fill_bound[k][f] - style);
    }
    if (shared_style >= 0) {
      for (int f = first_band; f <= last_band; ++f)
        fill_part[f] = std::max(fill_part[f], shared_bound[f + n] - shared_bound[f] - shared_style);
    }
    long band_most[kRows] = {};
    int most_band = first_band;
    for (int f = first_band; f <= last_band; ++f) {
      const long moved_gain = shift > 0 ? moved[f] - moved_end[f - 1] : moved_end[f + n + 1] - moved[f + n];
      band_most[f] = moved_gain + fill_part[f] - command - kMoveCost;
      if (band_most[f] > band_most[most_band]) most_band = f;
    }
    const auto weigh_band = [&](int f) {
      // The region with the most gain from its moved rows less its setting
      // (the first of equals: the lowest top, then the lowest bottom).
      int top = f, bottom = f + n - 1;
      long region_gain = 0;
      bool have = false;
      const auto consider = [&](int t, int b, long moved_gain) {
        const long gain = moved_gain - (t == top_ && b == bottom_ ? 0 : region_cost_[t][b]);
        if (!have || gain > region_gain) {
          top = t;
          bottom = b;
          region_gain = gain;
          have = true;
        }
      };
      // The region set now, where it serves, beats every other when no
      // other's moved rows could make up for its setting.
      if (shift > 0) {
        if (bottom == bottom_ && top_ >= 0 && top_ < f && moved[top_] < moved_end[f - 1] + least_region_cost_) {
          consider(top_, bottom, moved[f] - moved[top_]);
        } else {
          for (int t = 0; t < f; ++t) consider(t, bottom, moved[f] - moved[t]);
        }
      } else {
        if (top == top_ && bottom_ >= f + n && bottom_ < kRows &&
            moved[bottom_ + 1] > moved_end[f + n + 1] - least_region_cost_) {
          consider(top, bottom_, moved[bottom_ + 1] - moved[f + n]);
        } else {
          for (int b = f + n; b < kRows; ++b) consider(top, b, moved[b + 1] - moved[f + n]);
        }
      }
      for (int k = 0; k < fill_count; ++k) {
        if (!fill_fits[k]) continue;
        const long cost = command + kMoveCost + (k == 0 ? 0 : kStyleCost);
        const long most = region_gain + fill_bound[k][f + n] - fill_bound[k][f] - cost;
        if (most < best.gain || most <= 0) continue;
        const long gain = region_gain + FillGain(k, f, f + n - 1) - cost;
        const Scroll candidate{top, bottom, shift, gain, fills[k]};
        if (gain > best.gain || (gain == best.gain && gain > 0 && precedes(candidate, k, best, best_fill))) {
          best = candidate;
          best_fill = k;
        }
      }
    };
    // The most promising band first, so that the rest are cut short.
    const auto may_gain = [&](int f) { return band_most[f] >= best.gain && band_most[f] > 0; };
    if (may_gain(most_band)) weigh_band(most_band);
    for (int f = first_band; f <= last_band; ++f)
      if (f != most_band && may_gain(f)) weigh_band(f);
  }
  return best;
}

void ScreenWriter::DoScroll(const Scroll& s) {
  const TermCaps& caps = *caps_;
  std::string& out = *out_;
  if (top_ != s.top || bottom_ != s.bottom) {
    caps.csr.Append(out, s.top, s.bottom);
    top_ = s.top;
    bottom_ = s.bottom;
    row_ = column_ = -1;  // where setting the region leaves the cursor differs
  }
  const int n = std::abs(s.shift);
  MoveTo(s.shift > 0 ? s.bottom : s.top, row_ == (s.shift > 0 ? s.bottom : s.top) ? column_ : 0);
  if (!ScrollKeepsPen()) ResetPen();
  if (ScrollFill() != s.fill) SetPen(StyleOf(s.fill));
  if (s.shift > 0) {
    if (!caps.indn.empty() && (caps.ind.empty() || caps.indn.Length(n) < caps.ind.size() * static_cast<std::size_t>(n))) {
      caps.indn.Append(out, n);
    } else {
      Repeat(out, caps.ind, n);
    }
  } else {
    if (!caps.rin.empty() && (caps.ri.empty() || caps.rin.Length(n) < caps.ri.size() * static_cast<std::size_t>(n))) {
      caps.rin.Append(out, n);
    } else {
      Repeat(out, caps.ri, n);
    }
  }
  // The rows of the region move by renumbering; the ones that come free
  // are blank.
  const int middle = s.shift > 0 ? s.top + n : s.bottom + 1 - n;
  std::rotate(shown_at_ + s.top, shown_at_ + middle, shown_at_ + s.bottom + 1);
  std::rotate(shown_hash_ + s.top, shown_hash_ + middle, shown_hash_ + s.bottom + 1);
  std::rotate(shown_id_ + s.top, shown_id_ + middle, shown_id_ + s.bottom + 1);
  const int first_free = s.shift > 0 ? s.bottom + 1 - n : s.top;
  ShowBlank(first_free, first_free + n - 1, ScrollFill());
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

// --- whole updates ---

// The blank that clearing the screen to it leaves least to draw after
// (among the first few erasable looks the screen has), and in `after` what
// clearing and drawing the rest would cost; false when there is none.
bool ScreenWriter::BestClearBlank(Look& blank, long& after) const {
  const TermCaps& caps = *caps_;
  Look candidates[8];
  int distinct = 0;
  for (int k = 0; k < kRows * kColumns && distinct < 8; ++k) {
    const Look look = WantedLooks(k / kColumns)[k % kColumns];
    if (!Erasable(look) || std::find(candidates, candidates + distinct, look) != candidates + distinct) continue;
    // Clearing paints the whole terminal: a background of our own only
    // where the terminal is the screen's size.
    if (StyleOf(look).bg != kDefaultColour && (term_rows_ != kRows || term_columns_ != kColumns)) continue;
    candidates[distinct++] = look;
  }
  bool have = false;
  for (int k = 0; k < distinct; ++k) {
    Look blank_row[kColumns];
    std::fill(blank_row, blank_row + kColumns, candidates[k]);
    long cost = static_cast<long>(caps.clear.size()) + kStyleCost;
    for (int r = 0; r < kRows && (!have || cost < after); ++r) cost += RowCost(blank_row, r);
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
  const TermCaps& caps = *caps_;
  if (caps.clear.empty()) return 0;
  long now = 0, least_after = static_cast<long>(caps.clear.size()) + kStyleCost;
  for (int r = 0; r < kRows; ++r) {
    now += base_[r];
    if (Wanted(r).blank == kUnknownLook) least_after += kLeastRowChange;
  }
  if (now - least_after <= std::max(0L, to_beat)) return 0;
  long after = 0;
  if (!BestClearBlank(blank, after)) return 0;
  return now - after;
}

void ScreenWriter::FullClear(Look blank) {
  const TermCaps& caps = *caps_;
  if (StyleOf(blank) == Style{} || !caps.bce) {
    ResetPen();
  } else {
    SetPen(StyleOf(blank));
  }
  // A region left by someone else would stop relative moves: the whole
  // screen, to begin with.
  if (!caps.csr.empty() && top_ < 0) {
    caps.csr.Append(*out_, 0, term_rows_ - 1);
    top_ = 0;
    bottom_ = term_rows_ - 1;
    row_ = column_ = -1;
  }
  if (!caps.clear.empty()) {
    *out_ += caps.clear;
    row_ = column_ = 0;
    ShowBlank(0, kRows - 1, ErasedLook(pen_.fg, pen_.bg));
  } else {
    ShowBlank(0, kRows - 1, kUnknownLook);
  }
  valid_ = true;
}

// Takes the program's cells: a row whose cells are as they were keeps its
// entry, and so does a row the program moved by a line (a list scrolled):
// scrolled up, row r has what row r + 1 had, scrolled down row r - 1. The
// first changed row that moved tells which. Other rows get a fresh entry.
void ScreenWriter::TakeCells(const std::uint8_t* cells) {
  constexpr std::size_t kRowBytes = 2 * kColumns;
  const int* before = wanted_at_;
  const auto old_row_is = [&](int r, const std::uint8_t* row) {
    return cells_known_ && r >= 0 && r < kRows && std::memcmp(row, wanted_rows_[before[r]].cells, kRowBytes) == 0;
  };
  int step = 1;
  for (int r = 0; r < kRows; ++r) {
    const std::uint8_t* row = cells + r * kRowBytes;
    if (old_row_is(r, row)) continue;
    if (old_row_is(r + 1, row)) break;
    if (old_row_is(r - 1, row)) {
      step = -1;
      break;
    }
  }
  // Entries in use by the rows before and after are not given again.
  std::uint64_t in_use = 0;
  for (int r = 0; cells_known_ && r < kRows; ++r) in_use |= std::uint64_t{1} << before[r];
  int after[kRows];
  // The rows of a list that moved follow one another: the way the row
  // above was found is tried first.
  int found = 0;
  for (int r = 0; r < kRows; ++r) {
    const std::uint8_t* row = cells + r * kRowBytes;
    const int other = found == 0 ? step : 0;
    if (old_row_is(r + found, row)) {
      after[r] = before[r + found];
    } else if (old_row_is(r + other, row)) {
      after[r] = before[r + other];
      found = other;
    } else {
      const int free = std::countr_one(in_use);
      in_use |= std::uint64_t{1} << free;
      after[r] = free;
      FillWanted(wanted_rows_[free], row);
    }
  }
  std::copy(after, after + kRows, wanted_at_);
  cells_known_ = true;
  for (int r = 0; r < kRows; ++r) {
    const WantedRow& entry = Wanted(r);
    wanted_id_[r] = entry.id;
    wanted_hash_[r] = entry.hash;
    wanted_blank_[r] = entry.blank;
    least_fill_[r] = entry.least_fill;
  }
}

// A fresh entry for a row of the program's cells: their looks and the
// sums the row's price is counted from.
void ScreenWriter::FillWanted(WantedRow& entry, const std::uint8_t* cells) {
  std::memcpy(entry.cells, cells, sizeof entry.cells);
  Look* to = entry.looks;
  const CellPainter& painter = *painter_;
  RowSums& sums = entry.sums;
  for (int c = 0; c < kColumns; ++c) to[c] = painter.LookOf(cells[2 * c], cells[2 * c + 1]);
  // Of each column: whether the look ends there, whether the rendition
  // changes after it, whether it can be erased, whether its glyph is not
  // a blank; and whether every glyph is plain.
  ColumnSet ends, restyles, erasable, glyphs;
  bool plain = true;
  const Look erase_mask = erase_mask_;
#if defined(__SSE2__)
  static_assert(kColumns % 4 == 0 && kColumns > 64);
  const __m128i style_bits = _mm_set1_epi32(static_cast<int>(StyleBitsOf(kUnknownLook)));
  const __m128i mask = _mm_set1_epi32(static_cast<int>(erase_mask));
  const __m128i blank = _mm_set1_epi32(kBlankGlyph);
  const __m128i glyph_bits = _mm_set1_epi32(0xFF);
  const __m128i below_plain = _mm_set1_epi32(0x1F), above_plain = _mm_set1_epi32(0x7F);
  static_assert(CellPainter::IsPlain(0x20) && CellPainter::IsPlain(0x7E) && !CellPainter::IsPlain(0x1F) &&
                !CellPainter::IsPlain(0x7F));
  const auto group = [&](int c, __m128i here, __m128i next) {
    const auto bits = [](__m128i equal) {
      return static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(equal)));
    };
    const std::uint64_t end = bits(_mm_cmpeq_epi32(here, next)) ^ 0xF;
    const std::uint64_t restyle = bits(_mm_cmpeq_epi32(_mm_and_si128(here, style_bits), _mm_and_si128(next, style_bits))) ^ 0xF;
    const std::uint64_t erase = bits(_mm_cmpeq_epi32(_mm_and_si128(here, mask), blank));
    const __m128i code = _mm_and_si128(here, glyph_bits);
    const std::uint64_t glyph = bits(_mm_cmpeq_epi32(code, blank)) ^ 0xF;
    plain = plain && bits(_mm_and_si128(_mm_cmpgt_epi32(code, below_plain), _mm_cmplt_epi32(code, above_plain))) == 0xF;
    const bool low = c < 64;
    const int at = c % 64;
    (low ? ends.low : ends.high) |= end << at;
    (low ? restyles.low : restyles.high) |= restyle << at;
    (low ? erasable.low : erasable.high) |= erase << at;
    (low ? glyphs.low : glyphs.high) |= glyph << at;
  };
  for (int c = 0; c + 4 < kColumns; c += 4) {
    group(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + c)),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + c + 1)));
  }
  // The last four: the last cell is its own next, and its look ends.
  const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + kColumns - 4));
  group(kColumns - 4, last, _mm_shuffle_epi32(last, _MM_SHUFFLE(3, 3, 2, 1)));
  ends.high |= std::uint64_t{1} << (kColumns - 1 - 64);
#else
  for (int c = 0; c < kColumns; ++c) {
    const Look next = c + 1 < kColumns ? to[c + 1] : kUnknownLook;
    const bool low = c < 64;
    const std::uint64_t bit = std::uint64_t{1} << (c % 64);
    if (to[c] != next) (low ? ends.low : ends.high) |= bit;
    if (c + 1 < kColumns && StyleBitsOf(to[c]) != StyleBitsOf(next)) (low ? restyles.low : restyles.high) |= bit;
    if ((to[c] & erase_mask) == kBlankGlyph) (low ? erasable.low : erasable.high) |= bit;
    if (GlyphOf(to[c]) != kBlankGlyph) (low ? glyphs.low : glyphs.high) |= bit;
    plain = plain && CellPainter::IsPlain(GlyphOf(to[c]));
  }
#endif
  // The bytes of the glyphs: in a row of plain glyphs one a cell.
  sums.plain = plain;
  sums.drawn = false;
  if (plain) {
    static constexpr auto kOneEach = [] {
      std::array<std::uint16_t, kColumns + 1> counts{};
      for (int c = 0; c <= kColumns; ++c) counts[static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(c);
      return counts;
    }();
    std::copy(kOneEach.begin(), kOneEach.end(), sums.bytes_before);
  } else {
    unsigned bytes = 0;
    for (int c = 0; c < kColumns; ++c) {
      sums.bytes_before[c] = static_cast<std::uint16_t>(bytes);
      const Glyph& g = painter.GlyphAt(GlyphOf(to[c]));
      bytes += g.length;
      sums.drawn = sums.drawn || g.line_drawing;
    }
    sums.bytes_before[kColumns] = static_cast<std::uint16_t>(bytes);
  }
  const unsigned bytes = sums.bytes_before[kColumns];
  // A run worth erasing starts where a blank is followed by as many cells
  // of its look as make it long enough.
  ColumnSet erasures = erasable;
  for (int n = 0; n < kEraseRunWorth - 1; ++n) {
    const ColumnSet later = ShiftedDown(ends, n);
    erasures.low &= ~later.low;
    erasures.high &= ~later.high;
  }
  // Columns past the row's end take no part (the last one ends a look).
  sums.look_ends = ends;
  sums.restyles = restyles;
  sums.erasures = erasures;
  sums.blank_pairs = ColumnSet{erasable.low & ~ends.low, erasable.high & ~ends.high};
  sums.glyphs = glyphs;
  sums.fixed_total = bytes - static_cast<unsigned>(std::popcount(erasable.low) + std::popcount(erasable.high)) *
                                 painter.GlyphAt(kBlankGlyph).length;
  // The blanks at its edges (a frame, a bar) that a scroll might leave.
  entry.edge_blanks = 0;
  for (int c : {0, 1, kColumns - 1}) {
    const Look look = entry.looks[c];
    if (Erasable(look) && std::find(entry.edge_blank, entry.edge_blank + entry.edge_blanks, look) ==
                              entry.edge_blank + entry.edge_blanks)
      entry.edge_blank[entry.edge_blanks++] = look;
  }
  // An erasable look is told by its colours alone: ten bits each.
  entry.edge_key = static_cast<std::uint32_t>(entry.edge_blanks) << 30;
  for (int e = 0; e < entry.edge_blanks; ++e) entry.edge_key |= ((entry.edge_blank[e] >> 8) & 0x3FF) << (10 * e);
  entry.id = ++next_id_;
  entry.hash = HashRow(entry.looks);
  entry.blank = NextIn(ends, 0) == kColumns - 1 ? to[0] : kUnknownLook;  // the first look ends only with the row
  entry.least_fill = kMoveCost + kStyleCost + std::max(1L, static_cast<long>(sums.fixed_total));
  entry.price.from = 0;
  entry.price.fills = 0;
}

void ScreenWriter::Update(const std::uint8_t* cells, const CursorState& cursor, std::string& out) {
  const TermCaps& caps = *caps_;
  out_ = &out;
  out.reserve(out.size() + 8192);  // a full screen of glyphs and colours, in one go
  TakeCells(cells);
  cursor_wanted_ = cursor;
  const bool show = cursor.visible && cursor.row >= 0 && cursor.row < kRows && cursor.column >= 0 &&
                    cursor.column < kColumns;
  if (!show && cursor_shown_ != 0 && !caps.civis.empty()) {
    out += caps.civis;
    cursor_shown_ = 0;
  }
  int rows_changed = 0;
  bool changed[kRows];
  for (int r = 0; r < kRows; ++r) {
    changed[r] = !Shows(r, r);
    rows_changed += changed[r];
  }
  if (!valid_) {
    // Cleared to the blank that leaves least to draw (a window's
    // background rather than the terminal's own).
    Look blank = ErasedLook(kDefaultColour, kDefaultColour);
    long after = 0;
    if (caps.clear.empty() || !BestClearBlank(blank, after)) blank = ErasedLook(kDefaultColour, kDefaultColour);
    FullClear(blank);
  } else if (rows_changed > 0) {
    for (int r = 0; r < kRows; ++r) base_[r] = changed[r] ? BasePrice(r) : 0;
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
    if (std::memcmp(Shown(r), WantedLooks(r), sizeof(Look) * kColumns) == 0) {
      shown_hash_[r] = wanted_hash_[r];
      shown_id_[r] = wanted_id_[r];
    } else {
      shown_hash_[r] = HashRow(Shown(r));
      shown_id_[r] = 0;
    }
  }
  if (show) {
    MoveTo(cursor.row, cursor.column);
    if (cursor_shown_ != 1 && !caps.cnorm.empty()) {
      out += caps.cnorm;
      out += caps.underline_cursor;
      cursor_shape_changed_ = cursor_shape_changed_ || !caps.underline_cursor.empty();
      cursor_shown_ = 1;
    }
  }
  out_ = nullptr;
}

bool ScreenWriter::LastPicture(std::uint8_t* cells, CursorState& cursor) const {
  if (!cells_known_) return false;
  for (int r = 0; r < kRows; ++r) std::memcpy(cells + r * 2 * kColumns, Wanted(r).cells, 2 * kColumns);
  cursor = cursor_wanted_;
  return true;
}

void ScreenWriter::ShowLines(const std::vector<std::string>& lines, std::string& out) {
  const TermCaps& caps = *caps_;
  out_ = &out;
  ResetPen();
  if (line_drawing_ != 0 && !caps.rmacs.empty()) SetLineDrawing(false);
  out += caps.clear;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    caps.cup.Append(out, static_cast<int>(k), 0);
    out += lines[k];
  }
  if (!caps.civis.empty()) out += caps.civis;
  cursor_shown_ = caps.civis.empty() ? -1 : 0;
  row_ = column_ = -1;
  valid_ = false;
  out_ = nullptr;
}

void ScreenWriter::Release(std::string& out) {
  const TermCaps& caps = *caps_;
  out_ = &out;
  if (!caps.csr.empty() && !(top_ == 0 && bottom_ == term_rows_ - 1)) caps.csr.Append(out, 0, term_rows_ - 1);
  out += caps.sgr0;
  if (line_drawing_ != 0 && !sgr0_ends_line_drawing_) out += caps.rmacs;
  if (cursor_shown_ != 1) out += caps.cnorm;
  if (cursor_shape_changed_) out += caps.normal_cursor_shape;
  out_ = nullptr;
  Forget();
}

}  // namespace pc::terminal
