/*
 * Tracks what the terminal's rendition (flags, foreground, background) and character set are known
 * to be, and writes the fewest bytes that bring them to what a cell needs. Set drops whatever the
 * terminal lacks. It decides whether a reset is needed, then sends either one combined SGR
 * sequence or each capability string on its own, as the costs say. For joins the rendition with
 * the glyph's character set. Setup must come first, since Set, SetLineDrawing and For read through
 * the pointers it stores.
 */
#include "pc/terminal/pen.h"

namespace pc::terminal {

void Pen::Setup(const TermCaps& caps, const WriterCosts& costs, const CellPainter& painter) {
  caps_ = &caps;
  costs_ = &costs;
  painter_ = &painter;
  Forget();
}

void Pen::Forget() {
  known_ = false;
  style_ = Style{};
  line_drawing_ = -1;
}

void Pen::Set(const Style& wanted, std::string& out) {
  if (known_ && wanted == style_) return;  // the common case: a run of cells in one colour
  const TermCaps& caps = *caps_;
  Style want = wanted;
  const auto supported = static_cast<std::uint8_t>((caps.bold.empty() ? 0 : kBold) | (caps.smul.empty() ? 0 : kUnderline) |
                                                   (caps.blink.empty() ? 0 : kBlink) | (caps.rev.empty() ? 0 : kReverse));
  // Flags the terminal has no string for are dropped, so style_ records only what was actually
  // sent.
  want.flags &= supported;
  if (want.fg >= 0 && caps.setaf[want.fg].empty()) want.fg = kDefaultColour;
  if (want.bg >= 0 && caps.setab[want.bg].empty()) want.bg = kDefaultColour;

  // Flags are taken away and colours given back to the terminal's own only
  // by a reset.
  const bool reset = !known_ || (style_.flags & ~want.flags) != 0 ||
                     (want.fg == kDefaultColour && style_.fg != kDefaultColour) ||
                     (want.bg == kDefaultColour && style_.bg != kDefaultColour);
  // Example: shown bold with colour 2, wanted colour 2 without bold. Bold must be taken away, so
  // reset is true and now starts from Style{}. add is 0, and set_fg is true because now.fg is the
  // default, so the reset and colour 2 are sent again.
  Style now = reset ? Style{} : style_;
  const std::uint8_t add = want.flags & ~now.flags;
  const bool set_fg = want.fg >= 0 && want.fg != now.fg;
  const bool set_bg = want.bg >= 0 && want.bg != now.bg;
  if (!reset && add == 0 && !set_fg && !set_bg) return;

  if (costs_->combine_sgr) {
    SendCombined(reset, add, want, set_fg, set_bg, out);
  } else {
    SendEach(reset, add, want, set_fg, set_bg, out);
  }
  now.flags |= add;
  if (set_fg) now.fg = want.fg;
  if (set_bg) now.bg = want.bg;
  style_ = now;
  known_ = true;
}

void Pen::SendCombined(bool reset, std::uint8_t add, const Style& want, bool set_fg, bool set_bg, std::string& out) {
  const WriterCosts& costs = *costs_;
  out += "\x1b[";
  bool first = true;
  const auto param = [&](const std::string& p) {
    if (!first) out += ';';
    out += p;
    first = false;
  };
  if (reset) param(costs.p_reset);
  if (add & kBold) param(costs.p_bold);
  if (add & kUnderline) param(costs.p_smul);
  if (add & kBlink) param(costs.p_blink);
  if (add & kReverse) param(costs.p_rev);
  if (set_fg) param(costs.p_fg[want.fg]);
  if (set_bg) param(costs.p_bg[want.bg]);
  out += 'm';
  // After a reset, line drawing is either known to be off or, where the reset may touch it,
  // unknown (-1).
  if (reset && costs.reset_ends_line_drawing) {
    line_drawing_ = 0;
  } else if (reset && costs.sgr_reset_touches_line_drawing) {
    line_drawing_ = -1;
  }
}

void Pen::SendEach(bool reset, std::uint8_t add, const Style& want, bool set_fg, bool set_bg, std::string& out) {
  const TermCaps& caps = *caps_;
  if (reset) {
    out += caps.sgr0;
    // Whether a reset leaves line drawing alone is not known unless sgr0
    // says so: the next glyph sets it either way.
    line_drawing_ = costs_->sgr0_ends_line_drawing ? 0 : -1;
  }
  if (add & kBold) out += caps.bold;
  if (add & kUnderline) out += caps.smul;
  if (add & kBlink) out += caps.blink;
  if (add & kReverse) out += caps.rev;
  if (set_fg) out += caps.setaf[want.fg];
  if (set_bg) out += caps.setab[want.bg];
}

// Clearing known_ makes Set take its reset branch even when the wanted style matches the one last
// recorded.
void Pen::Reset(std::string& out) {
  known_ = false;
  Set(Style{}, out);
}

void Pen::SetLineDrawing(bool on, std::string& out) {
  // The unknown state, -1, equals neither 0 nor 1, so an unknown character set is always sent.
  if (line_drawing_ == static_cast<int>(on)) return;
  out += on ? caps_->smacs : caps_->rmacs;
  line_drawing_ = on;
}

const Glyph& Pen::For(Look look, std::string& out) {
  Set(StyleOf(look), out);
  const std::uint8_t code = GlyphOf(look);
  const Glyph& g = painter_->GlyphAt(code);
  if (g.line_drawing) {
    SetLineDrawing(true, out);
  } else if (code != kBlankGlyph) {
    SetLineDrawing(false, out);
  }
  return g;
}

}  // namespace pc::terminal
