// The rendition and character set the terminal writes in: what they are
// known to be, and the bytes that change them, as few as the terminal
// allows (one SGR sequence of parameters where it speaks SGR).
#pragma once

#include <string>

#include "pc/terminal/cells.h"
#include "pc/terminal/terminfo.h"
#include "pc/terminal/writer_costs.h"

namespace pc::terminal {

class Pen {
 public:
  // The arguments must outlive the pen's use.
  void Setup(const TermCaps& caps, const WriterCosts& costs, const CellPainter& painter);
  // Nothing is known of the terminal's rendition or character set.
  void Forget();

  void Set(const Style& wanted, std::string& out);
  // The plain rendition, sent whatever was known.
  void Reset(std::string& out);
  void SetLineDrawing(bool on, std::string& out);
  // Sets the rendition and character set of the look; returns its glyph.
  const Glyph& For(Look look, std::string& out);

  // Whether the cell can be written as it is, with no change of rendition
  // or character set: asked for every cell written.
  bool Fits(Look look) const {
    if (!known_) return false;
    const Style s = StyleOf(look);
    if (s.flags != style_.flags || s.bg != style_.bg || s.fg != style_.fg) return false;
    const std::uint8_t glyph = GlyphOf(look);
    if (glyph == kBlankGlyph) return true;
    return line_drawing_ == static_cast<int>(painter_->GlyphAt(glyph).line_drawing);
  }

  bool Known() const { return known_; }
  const Style& Current() const { return style_; }
  int LineDrawing() const { return line_drawing_; }  // 0 off, 1 on, -1 unknown

 private:
  void SendCombined(bool reset, std::uint8_t add, const Style& want, bool set_fg, bool set_bg, std::string& out);
  void SendEach(bool reset, std::uint8_t add, const Style& want, bool set_fg, bool set_bg, std::string& out);

  const TermCaps* caps_ = nullptr;
  const WriterCosts* costs_ = nullptr;
  const CellPainter* painter_ = nullptr;
  bool known_ = false;
  Style style_;
  int line_drawing_ = -1;
};

}  // namespace pc::terminal
