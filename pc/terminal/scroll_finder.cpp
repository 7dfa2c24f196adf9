// Scroll detection: rows of the wanted screen are matched with shown rows by
// their hashes; each shift that brings some changed row a shown row with
// its looks is a candidate, and so is each shift whose freed band could pay
// for the scroll by the colour it is painted in alone. Every scrolling
// region and blank of a candidate is weighed, by the row prices, against
// writing the rows as they stand. The best gain wins; of equals, the first
// in the order shift, top, bottom, blank.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "pc/terminal/row_price.h"
#include "pc/terminal/writer.h"

namespace pc::terminal {

ScreenWriter::Scroll ScreenWriter::BestScroll() {
  Scroll best;
  if (!costs_.can_scroll_up && !costs_.can_scroll_down) return best;
  // What each row gains when a scroll leaves it blank, for each blank, as
  // sums from the top.
  Look fills[kMaxFills];
  const int fill_count = ScrollFills(fills);
  long fill_sums[kMaxFills][kRows + 1];
  for (int k = 0; k < fill_count; ++k) {
    fill_sums[k][0] = 0;
    for (int r = 0; r < kRows; ++r) fill_sums[k][r + 1] = fill_sums[k][r] + base_[r] - FillPrice(r, fills[k]);
  }
  const Bands bands{fills, fill_sums, fill_count};
  bool candidate[2 * kRows] = {};
  const bool matched = CandidateShifts(candidate);
  if (!FillShifts(bands, candidate) && !matched) return best;
  // The shifts with the most they could gain, most first, so that the best
  // found early rules out the rest.
  struct Shift {
    int shift;
    long most;
  };
  Shift shifts[2 * kRows];
  int count = 0;
  for (int shift = -kRows + 1; shift < kRows; ++shift) {
    if (candidate[shift + kRows]) shifts[count++] = Shift{shift, MostGain(shift) + BandGain(bands, std::abs(shift), false)};
  }
  std::stable_sort(shifts, shifts + count, [](const Shift& a, const Shift& b) { return a.most > b.most; });
  for (int i = 0; i < count && shifts[i].most > 0 && shifts[i].most >= best.gain; ++i)
    WeighShift(shifts[i].shift, fills, fill_sums, fill_count, best);
  return best;
}

// The most the rows a scroll by `shift` moves could gain, less the least the
// scroll costs: a row it brings where it is wanted saves its whole price,
// another changed row at most all but the least a change costs.
long ScreenWriter::MostGain(int shift) {
  long most = 0;
  for (int r = std::max(0, -shift); r < std::min(kRows, kRows - shift); ++r) {
    if (base_[r] == 0) continue;
    most += Shows(r + shift, r) ? base_[r] : std::max(0L, base_[r] - costs_.LeastRowChange());
  }
  return most - costs_.ScrollCommand(shift) - costs_.move;
}

// The most a band of n rows a scroll leaves blank gains, in the best blank
// for it (`coloured`: of the blanks not left to erasing, and 0 where none
// gains).
long ScreenWriter::BandGain(const Bands& bands, int n, bool coloured) const {
  long most = coloured ? 0 : std::numeric_limits<long>::min() / 2;
  for (int k = 0; k < bands.count; ++k) {
    if (coloured && LeftToErasing(bands.fills[k])) continue;
    const long* sums = bands.sums[k];
    long best = std::numeric_limits<long>::min() / 2;
    for (int f = 0; f + n <= kRows; ++f) best = std::max(best, sums[f + n] - sums[f]);
    most = std::max(most, best - (k == 0 ? 0 : costs_.style));
  }
  return most;
}

// Marks the shifts worth weighing (candidate[shift + kRows]); false where
// there is none.
bool ScreenWriter::CandidateShifts(bool* candidate) {
  bool any = false;
  for (int shift = -kRows + 1; shift < kRows; ++shift) {
    const bool can = shift > 0 ? costs_.can_scroll_up : shift < 0 && costs_.can_scroll_down;
    if (can && scroll_search_ == ScrollSearch::kEveryShift) candidate[shift + kRows] = any = true;
  }
  if (scroll_search_ == ScrollSearch::kEveryShift) return any;
  // The shifts that bring some changed row a shown row with its looks,
  // found through a table of the shown rows by their hashes.
  constexpr int kBuckets = 64;
  std::int8_t first[kBuckets], next[kRows];
  std::fill(std::begin(first), std::end(first), -1);
  for (int source = kRows - 1; source >= 0; --source) {
    const auto bucket = static_cast<int>(shown_hash_[source] % kBuckets);
    next[source] = first[bucket];
    first[bucket] = static_cast<std::int8_t>(source);
  }
  for (int r = 0; r < kRows; ++r) {
    if (base_[r] == 0) continue;
    const std::uint64_t hash = wanted_.Row(r).hash;
    for (int source = first[hash % kBuckets]; source >= 0; source = next[source]) {
      const int shift = source - r;
      if (shift == 0 || candidate[shift + kRows] || shown_hash_[source] != hash) continue;
      if (shift > 0 ? !costs_.can_scroll_up : !costs_.can_scroll_down) continue;
      if (Shows(source, r)) candidate[shift + kRows] = any = true;
    }
  }
  return any;
}

// Marks the shifts by n where the n rows some scroll leaves blank in a
// colour gain more than the scroll costs at least (a scroll that paints a
// band in a window's background): false where there is none.
bool ScreenWriter::FillShifts(const Bands& bands, bool* candidate) const {
  // No band gains more than the rows that gain something together: where
  // that is not worth the least scroll, no band is.
  long most = 0;
  for (int k = 0; k < bands.count; ++k) {
    if (LeftToErasing(bands.fills[k])) continue;
    long positive = 0;
    for (int r = 0; r < kRows; ++r) positive += std::max(0L, bands.sums[k][r + 1] - bands.sums[k][r]);
    most = std::max(most, positive - (k == 0 ? 0 : costs_.style));
  }
  if (most <= costs_.least_scroll + costs_.move) return false;
  bool any = false;
  for (int n = 1; n < kRows; ++n) {
    const long band = BandGain(bands, n, true);
    if (costs_.can_scroll_up && band > costs_.ScrollCommand(n) + costs_.move) candidate[kRows + n] = any = true;
    if (costs_.can_scroll_down && band > costs_.ScrollCommand(-n) + costs_.move) candidate[kRows - n] = any = true;
  }
  return any;
}

// The blanks the rows that come free may show: as the pen leaves them, or,
// where the terminal erases in the current colours, a blank at the edge of
// a changed row (a frame, a bar) for a rendition change.
int ScreenWriter::ScrollFills(Look* fills) const {
  fills[0] = ScrollFill();
  int count = 1;
  if (!caps_->bce || term_columns_ != kColumns) return count;
  for (int r = 0; r < kRows && count < kMaxFills; ++r) {
    if (base_[r] == 0) continue;
    const WantedRow& entry = wanted_.Row(r);
    for (int e = 0; e < entry.edge_blanks && count < kMaxFills; ++e) {
      const Look look = entry.edge_blank[e];
      if (std::find(fills, fills + count, look) == fills + count) fills[count++] = look;
    }
  }
  return count;
}

// The best region and blank for a scroll by `shift`, where it gains more
// than `best`: `best` then gets it.
void ScreenWriter::WeighShift(int shift, const Look* fills, const long (*fill_sums)[kRows + 1], int fill_count,
                              Scroll& best) {
  const int n = std::abs(shift);
  // Prefix sums of what each row gains when it gets shown row r + shift.
  long moved[kRows + 1] = {};
  for (int r = 0; r < kRows; ++r) {
    const int source = r + shift;
    long gain = 0;
    if (source >= 0 && source < kRows)
      gain = base_[r] - (Shows(source, r) ? 0 : RowCost(Shown(source), wanted_.Row(r), RowTerms()));
    moved[r + 1] = moved[r] + gain;
  }
  // For each band of n rows from f left blank, the best blank for it.
  long band[kRows] = {};
  int band_fill[kRows] = {};
  for (int f = 0; f + n <= kRows; ++f) {
    for (int k = 0; k < fill_count; ++k) {
      const long gain = fill_sums[k][f + n] - fill_sums[k][f] - (k == 0 ? 0 : costs_.style);
      if (k == 0 || gain > band[f]) {
        band[f] = gain;
        band_fill[f] = k;
      }
    }
  }
  const long command = costs_.ScrollCommand(shift) + costs_.move;
  // A region from `top` to `bottom` moves the rows that stay in it and
  // leaves the band at its bottom (moving up) or at its top blank.
  for (int top = 0; top < kRows; ++top) {
    for (int bottom = top + n; bottom < kRows; ++bottom) {
      const int f = shift > 0 ? bottom + 1 - n : top;
      const long moved_gain = shift > 0 ? moved[f] - moved[top] : moved[bottom + 1] - moved[top + n];
      const long region = top == mover_.top && bottom == mover_.bottom ? 0 : costs_.region[top][bottom];
      const long gain = moved_gain - region + band[f] - command;
      if (gain < best.gain || gain <= 0) continue;
      const Scroll scroll{top, bottom, shift, gain, fills[band_fill[f]], band_fill[f]};
      if (gain > best.gain || scroll.Precedes(best)) best = scroll;
    }
  }
}

// The price of changing shown row `row` into the wanted one, counted again
// only where the shown row is not the one it was last counted from (a list
// scrolled by a line brings each row's price along with its wanted row).
long ScreenWriter::BasePrice(int row) {
  RowPrice& price = wanted_.Row(row).price;
  const std::uint64_t from = shown_id_[row];
  if (from == 0 || price.from != from) {
    price.cost = RowCost(Shown(row), wanted_.Row(row), RowTerms());
    price.from = from;
  }
  return price.cost;
}

// The price of drawing wanted row `row` over a row of blanks in `fill`,
// kept as the base price is.
long ScreenWriter::FillPrice(int row, Look fill) {
  RowPrice& price = wanted_.Row(row).price;
  for (int k = 0; k < price.fills; ++k)
    if (price.fill[k] == fill) return price.fill_cost[k];
  // A new blank takes the place of the one counted longest ago.
  const int k = price.fills < kMaxFills ? price.fills++ : price.next_fill;
  price.next_fill = (k + 1) % kMaxFills;
  price.fill[k] = fill;
  price.fill_cost[k] = RowCost(BlankRowOf(fill).looks, wanted_.Row(row), RowTerms());
  return price.fill_cost[k];
}

// The rows a scroll brings in are blank in the current colours where the
// terminal erases so and the rows end with the screen (else they would
// paint beyond it), and in the terminal's own colours otherwise.
bool ScreenWriter::ScrollKeepsPen() const {
  return caps_->bce && pen_.Known() && pen_.Current().flags == 0 && term_columns_ == kColumns;
}

Look ScreenWriter::ScrollFill() const {
  const Style& pen = pen_.Current();
  return ScrollKeepsPen() ? ErasedLook(pen.fg, pen.bg) : ErasedLook(kDefaultColour, kDefaultColour);
}

void ScreenWriter::DoScroll(const Scroll& s) {
  const TermCaps& caps = *caps_;
  std::string& out = *out_;
  if (mover_.top != s.top || mover_.bottom != s.bottom) {
    caps.csr.Append(out, s.top, s.bottom);
    mover_.top = s.top;
    mover_.bottom = s.bottom;
    mover_.Lose();  // where setting the region leaves the cursor differs
  }
  const int n = std::abs(s.shift);
  const int edge = s.shift > 0 ? s.bottom : s.top;
  MoveTo(edge, mover_.row == edge ? mover_.column : 0);
  if (!ScrollKeepsPen()) pen_.Reset(out);
  if (ScrollFill() != s.fill) pen_.Set(StyleOf(s.fill), out);
  const std::string& one = s.shift > 0 ? caps.ind : caps.ri;
  const ParamCap& many = s.shift > 0 ? caps.indn : caps.rin;
  if (!many.empty() && (one.empty() || many.Length(n) < one.size() * static_cast<std::size_t>(n))) {
    many.Append(out, n);
  } else {
    for (int k = 0; k < n; ++k) out += one;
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

}  // namespace pc::terminal
