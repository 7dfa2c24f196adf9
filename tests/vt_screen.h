// A small model of what an xterm-like terminal shows: enough of the control
// sequences that curses programs and pagers send (cursor addressing, erasing,
// scrolling regions, insert and delete, the alternate screen, colours) to
// tell what is on the screen after a stream of output.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/cp437.h"
#include "pc/utf8.h"

namespace vt_model {

// One screen position. A default-built cell is a blank in the default colours with no flags, and
// Erased() returns that when background-colour erase is off.
struct VtCell {
  char32_t ch = U' ';
  // Besides -1, fg and bg hold 0-7 from SGR 30-37 and 40-47, 8-15 from the bright forms 90-97 and
  // 100-107, a palette index from 38;5;n, or 0x1000000 | r<<16 | g<<8 | b from 38;2;r;g;b.
  int fg = -1, bg = -1;  // -1: the terminal's default colour
  std::uint8_t flags = 0;  // bit 0 bold, 1 underline, 2 blink, 3 reverse
  // Compares character, both colours and flags, so a test can check a whole cell at once.
  bool operator==(const VtCell&) const = default;
};

// Bytes go from Feed to Byte, which dispatches on the parser state. Ground bytes are decoded as
// UTF-8, code page 437 or line drawing, then printed at the cursor with the pen. ESC and CSI
// sequences move the cursor, set the region, the pen or the modes. Two cell buffers exist, and
// Cells() picks the one the alternate flag selects.
class VtScreen {
 public:
  // rows_ and columns_ are declared before main_ and alt_, so Blank() already sees them here. The
  // scrolling region starts as the whole screen.
  VtScreen(int rows, int columns) : rows_(rows), columns_(columns), main_(Blank()), alt_(Blank()) {
    bottom_ = rows_ - 1;
  }

  // A terminal with automatic margins and no deferred wrap: a full line
  // wraps at once, and a full last line scrolls the screen.
  void SetWrapAtOnce(bool on) { wrap_at_once_ = on; }
  // Whether erasing, scrolling and inserting paint the cells they free in
  // the current background (terminfo's bce), as xterm does; else in the
  // terminal's own.
  void SetBackColourErase(bool on) { back_colour_erase_ = on; }

  // Parser state lives in members, so a sequence split across two Feed calls is decoded as if it
  // came in one.
  void Feed(std::string_view bytes) {
    for (char c : bytes) Byte(static_cast<std::uint8_t>(c));
  }

  // Reads the buffer now shown. Row and column must lie within the screen, because Index does no
  // checking.
  const VtCell& At(int row, int column) const { return Cells()[Index(row, column)]; }
  bool Alternate() const { return alternate_; }
  bool CursorVisible() const { return cursor_visible_; }
  int CursorRow() const { return row_; }
  int CursorColumn() const { return col_; }
  // The scrolling region, rows from 0.
  int ScrollTop() const { return top_; }
  int ScrollBottom() const { return bottom_; }
  // The rendition and character set the next character is drawn with.
  const VtCell& Pen() const { return pen_; }
  // SGR 11 wins. Otherwise the G1 set applies after shift out and G0 otherwise. A designation into
  // slot 2 never affects this.
  bool LineDrawing() const { return pc_font_ || (shifted_out_ ? g1_graphics_ : g0_graphics_); }

  // What the VT100 line-drawing set draws for `c`.
  static char32_t Graphic(char c) {
    // The DEC special graphics letters map to box glyphs, and any other byte draws as itself.
    switch (c) {
      case 'j': return U'┘';
      case 'k': return U'┐';
      case 'l': return U'┌';
      case 'm': return U'└';
      case 'n': return U'┼';
      case 'q': return U'─';
      case 't': return U'├';
      case 'u': return U'┤';
      case 'v': return U'┴';
      case 'w': return U'┬';
      case 'x': return U'│';
      case 'a': return U'▒';
      case '0': return U'█';
      default: return static_cast<char32_t>(c);
    }
  }

  // Row `row` (from 0) as UTF-8.
  std::string RowText(int row) const {
    // Always columns_ characters, trailing blanks included. Box glyphs take several bytes each.
    std::string out;
    for (int c = 0; c < columns_; ++c) pc::AppendUtf8(At(row, c).ch, out);
    return out;
  }

 private:
  // Ground; after ESC; inside CSI collecting bytes; inside a string sequence; after ESC inside a
  // string, a possible ST; waiting for a character-set designation byte.
  enum State { kGround, kEsc, kCsi, kString, kStringEsc, kCharset };

  std::vector<VtCell> Blank() const { return std::vector<VtCell>(static_cast<std::size_t>(rows_ * columns_)); }
  // Row-major: on 80 columns, row 2 column 5 is index 165.
  std::size_t Index(int row, int column) const { return static_cast<std::size_t>(row * columns_ + column); }
  std::vector<VtCell>& Cells() { return alternate_ ? alt_ : main_; }
  const std::vector<VtCell>& Cells() const { return alternate_ ? alt_ : main_; }
  VtCell& Cell(int row, int column) { return Cells()[Index(row, column)]; }

  // After SGR 44 with bce on, an erased cell gets bg 4 but fg -1 and no flags.
  VtCell Erased() const {
    VtCell cell;
    if (back_colour_erase_) cell.bg = pen_.bg;
    return cell;
  }


  void Byte(std::uint8_t b) {
    switch (state_) {
      case kGround:
        Ground(b);
        return;
      case kEsc:
        Escape(b);
        return;
      case kCsi:
        // Parameter bytes are digits and ; : < = > ?. Intermediates run 0x20-0x2F, and a final
        // byte dispatches and returns to ground. ESC abandons the sequence, and any other byte is
        // dropped.
        if (b >= 0x30 && b <= 0x3F) {
          params_.push_back(static_cast<char>(b));
        } else if (b >= 0x20 && b <= 0x2F) {
          intermediates_.push_back(static_cast<char>(b));
        } else if (b >= 0x40 && b <= 0x7E) {
          Csi(static_cast<char>(b));
          state_ = kGround;
        } else if (b == 0x1B) {
          state_ = kEsc;
        }
        return;
      case kString:  // OSC, DCS, APC, PM: skipped up to BEL or ST
        if (b == 0x07) state_ = kGround;
        if (b == 0x1B) state_ = kStringEsc;
        return;
      case kStringEsc:
        // The byte after ESC is always consumed. A backslash completes ST, and anything else goes
        // back to skipping.
        state_ = b == '\\' ? kGround : kString;
        return;
      case kCharset:
        // '0' selects line drawing and any other byte the ordinary set. A designation into slot 2,
        // from '*' or '+', is read and dropped.
        if (charset_slot_ == 0) g0_graphics_ = b == '0';
        if (charset_slot_ == 1) g1_graphics_ = b == '0';
        state_ = kGround;
        return;
    }
  }

  void Ground(std::uint8_t b) {
    // The PC's font (SGR 11): every byte but the few controls is a glyph
    // of code page 437.
    if (pc_font_ && b != 0x1B && b != '\r' && b != '\n' && b != '\b' && b != 0x07 && b != 0x0E && b != 0x0F) {
      Print(pc::Cp437ToUnicode(b));
      return;
    }
    // Each continuation adds 6 bits. For E2 94 80: 0x2, then 0x94, then 0x2500, which prints '─'.
    if (utf8_left_ > 0) {
      if ((b & 0xC0) == 0x80) {
        utf8_cp_ = utf8_cp_ << 6 | (b & 0x3F);
        if (--utf8_left_ == 0) Print(utf8_cp_);
        return;
      }
      // A non-continuation byte cuts the sequence short. A replacement character is shown, and the
      // byte is then handled afresh below.
      utf8_left_ = 0;
      Print(U'\uFFFD');
    }
    // The lead byte sets how many continuations follow: 3 from F0, 2 from E0, 1 from C0. A stray
    // 80-BF byte becomes U+FFFD.
    if (b >= 0xF0) {
      utf8_cp_ = b & 0x07;
      utf8_left_ = 3;
    } else if (b >= 0xE0) {
      utf8_cp_ = b & 0x0F;
      utf8_left_ = 2;
    } else if (b >= 0xC0) {
      utf8_cp_ = b & 0x1F;
      utf8_left_ = 1;
    } else if (b >= 0x80) {
      Print(U'\uFFFD');
    } else if (b >= 0x20 && b != 0x7F) {
      // DEL falls through to Control, which ignores it.
      Print(LineDrawing() ? Graphic(static_cast<char>(b)) : b);
    } else {
      Control(b);
    }
  }

  void Control(std::uint8_t b) {
    switch (b) {
      case 0x1B:
        state_ = kEsc;
        break;
      case '\r':
        col_ = 0;
        wrap_ = false;
        break;
      case '\n':
      // Vertical tab and form feed act as line feeds.
      case 0x0B:
      case 0x0C:
        LineFeed();
        break;
      case '\b':
        if (col_ > 0) --col_;
        wrap_ = false;
        break;
      case '\t':
        // Tab stops fall every 8 columns, capped at the last column. Column 5 goes to 8, and
        // column 79 of 80 stays at 79.
        col_ = std::min(columns_ - 1, (col_ / 8 + 1) * 8);
        wrap_ = false;
        break;
      case 0x0E:  // shift out: G1
        shifted_out_ = true;
        break;
      case 0x0F:  // shift in: G0
        shifted_out_ = false;
        break;
      default:
        break;
    }
  }

  // Deferred wrap: a character written in the last column sets wrap_ instead of moving. The next
  // printed character first goes to column 0 of the next line. last_ is kept for CSI b.
  void Print(char32_t cp) {
    if (wrap_) {
      col_ = 0;
      LineFeed();
    }
    VtCell& cell = Cell(row_, col_);
    cell = pen_;
    cell.ch = cp;
    last_ = cp;
    if (col_ == columns_ - 1 && wrap_at_once_) {
      col_ = 0;
      LineFeed();
    } else if (col_ == columns_ - 1) {
      wrap_ = true;
    } else {
      ++col_;
    }
  }

  // Only a line feed on the bottom margin scrolls. Below the region the cursor moves down until
  // the last row and then stays, without scrolling.
  void LineFeed() {
    wrap_ = false;
    if (row_ == bottom_) {
      ScrollUp(top_, bottom_, 1);
    } else if (row_ < rows_ - 1) {
      ++row_;
    }
  }

  // Mirror of LineFeed: it scrolls only when the cursor is on the top margin.
  void ReverseLineFeed() {
    wrap_ = false;
    if (row_ == top_) {
      ScrollDown(top_, bottom_, 1);
    } else if (row_ > 0) {
      --row_;
    }
  }

  // n is capped at the region height, so a larger n just clears the region. Rows are copied
  // top-down so that each source is read before it is overwritten. For region 2-5 with n=2, row 2
  // gets row 4, row 3 gets row 5, and rows 4-5 are erased.
  void ScrollUp(int top, int bottom, int n) {
    n = std::min(n, bottom - top + 1);
    for (int r = top; r <= bottom; ++r)
      for (int c = 0; c < columns_; ++c) Cell(r, c) = r + n <= bottom ? Cell(r + n, c) : Erased();
  }

  // Walks bottom-up for the same reason ScrollUp walks top-down.
  void ScrollDown(int top, int bottom, int n) {
    n = std::min(n, bottom - top + 1);
    for (int r = bottom; r >= top; --r)
      for (int c = 0; c < columns_; ++c) Cell(r, c) = r - n >= top ? Cell(r - n, c) : Erased();
  }

  // Defaulting to ground means an unknown ESC x consumes both bytes and does nothing.
  void Escape(std::uint8_t b) {
    state_ = kGround;
    switch (b) {
      case '[':
        params_.clear();
        intermediates_.clear();
        state_ = kCsi;
        break;
      case ']':
      case 'P':
      case '_':
      case '^':
        state_ = kString;
        break;
      case '(':
      case ')':
      case '*':
      case '+':
        charset_slot_ = b == '(' ? 0 : b == ')' ? 1 : 2;
        state_ = kCharset;
        break;
      case '7':
        SaveCursor();
        break;
      case '8':
        RestoreCursor();
        break;
      case 'D':
        LineFeed();
        break;
      case 'E':
        col_ = 0;
        LineFeed();
        break;
      case 'M':
        ReverseLineFeed();
        break;
      // A full reset replaces the whole object. This also puts wrap-at-once back to off and bce
      // back to on.
      case 'c':
        *this = VtScreen(rows_, columns_);
        break;
      default:
        break;
    }
  }

  // Only position and pen are saved, not the character sets. RestoreRursor clears any pending
  // wrap.
  void SaveCursor() {
    saved_row_ = row_;
    saved_col_ = col_;
    saved_pen_ = pen_;
  }
  void RestoreCursor() {
    row_ = saved_row_;
    col_ = saved_col_;
    pen_ = saved_pen_;
    wrap_ = false;
  }

  // Missing values come out as -1, and a prefix such as '?' is skipped as a non-digit. "5;;12"
  // gives {5,-1,12}, "?25" gives {25}, and "" gives {-1}, so p[0] always exists. Colons split like
  // semicolons, so 38:5:n works.
  std::vector<int> Params() const {
    std::vector<int> out;
    int value = -1;
    for (char c : params_) {
      if (c >= '0' && c <= '9') {
        value = (value < 0 ? 0 : value) * 10 + (c - '0');
      } else if (c == ';' || c == ':') {
        out.push_back(value);
        value = -1;
      }
    }
    out.push_back(value);
    return out;
  }

  void Csi(char final) {
    const bool priv = !params_.empty() && (params_[0] == '?' || params_[0] == '>' || params_[0] == '<' ||
                                           params_[0] == '=');
    // Any sequence with an intermediate byte, such as CSI space q, is ignored whole.
    if (!intermediates_.empty()) return;
    std::vector<int> p = Params();
    // A zero or missing parameter takes the fallback, so CSI 0 A moves one row, like CSI A.
    const auto arg = [&](std::size_t k, int fallback) {
      return k < p.size() && p[k] > 0 ? p[k] : fallback;
    };
    const int n = arg(0, 1);
    if (priv) {
      // Only DEC private set and reset act. Other private sequences are dropped.
      if (params_[0] == '?' && (final == 'h' || final == 'l')) PrivateMode(p, final == 'h');
      return;
    }
    switch (final) {
      case '@':
        // Insert: cells from the cursor shift right by n, cells pushed past the edge are lost, and
        // the gap is erased.
        for (int c = columns_ - 1; c >= col_; --c) Cell(row_, c) = c - n >= col_ ? Cell(row_, c - n) : Erased();
        break;
      case 'A':
        // The cursor stops at the top margin if it started at or below it, else at row 0. With
        // region 5-20 and row 7, CSI 10 A gives row 5.
        row_ = std::max(row_ >= top_ ? top_ : 0, row_ - n);
        break;
      case 'B':
      case 'e':
        row_ = std::min(row_ <= bottom_ ? bottom_ : rows_ - 1, row_ + n);
        break;
      case 'C':
      case 'a':
        col_ = std::min(columns_ - 1, col_ + n);
        break;
      case 'D':
        col_ = std::max(0, col_ - n);
        break;
      case 'E':
        // Next-line and previous-line ignore the scrolling region.
        row_ = std::min(rows_ - 1, row_ + n);
        col_ = 0;
        break;
      case 'F':
        row_ = std::max(0, row_ - n);
        col_ = 0;
        break;
      case 'G':
      case '`':
        col_ = std::clamp(n - 1, 0, columns_ - 1);
        break;
      case 'H':
      case 'f':
        // Absolute and not relative to the region, since origin mode is not modelled.
        row_ = std::clamp(arg(0, 1) - 1, 0, rows_ - 1);
        col_ = std::clamp(arg(1, 1) - 1, 0, columns_ - 1);
        break;
      case 'd':
        row_ = std::clamp(n - 1, 0, rows_ - 1);
        break;
      case 'J':
        EraseDisplay(p[0] < 0 ? 0 : p[0]);
        break;
      case 'K':
        EraseLine(p[0] < 0 ? 0 : p[0]);
        break;
      case 'L':
        // Inserting and deleting lines act only inside the region, between the cursor row and the
        // bottom margin, and always home the column.
        if (row_ >= top_ && row_ <= bottom_) ScrollDown(row_, bottom_, n);
        col_ = 0;
        break;
      case 'M':
        if (row_ >= top_ && row_ <= bottom_) ScrollUp(row_, bottom_, n);
        col_ = 0;
        break;
      case 'P':
        // Delete: cells to the right close up by n, and the right end is erased.
        for (int c = col_; c < columns_; ++c) Cell(row_, c) = c + n < columns_ ? Cell(row_, c + n) : Erased();
        break;
      case 'X':
        for (int c = col_; c < std::min(columns_, col_ + n); ++c) Cell(row_, c) = Erased();
        break;
      case 'S':
        ScrollUp(top_, bottom_, n);
        break;
      case 'T':
        ScrollDown(top_, bottom_, n);
        break;
      case 'b':
        // Repeats the last printed character n times. Before any print, that is a space.
        for (int k = 0; k < n; ++k) Print(last_);
        break;
      case 'r':
        // A missing bottom means the last row. A region of one row or inverted resets to the full
        // screen, so CSI 5;5r clears the region. The cursor always goes home.
        top_ = std::clamp(arg(0, 1) - 1, 0, rows_ - 1);
        bottom_ = std::clamp(arg(1, rows_) - 1, 0, rows_ - 1);
        if (top_ >= bottom_) {
          top_ = 0;
          bottom_ = rows_ - 1;
        }
        row_ = 0;
        col_ = 0;
        break;
      case 'm':
        Sgr(p);
        break;
      case 's':
        SaveCursor();
        break;
      case 'u':
        RestoreCursor();
        break;
      default:
        break;
    }
    // Every other CSI cancels a pending wrap. Print itself handles REP's wrap.
    if (final != 'm' && final != 'b') wrap_ = false;
  }

  // 1049 saves the cursor on entry and restores it on leaving, while 1047 and 47 only switch.
  // Entering always blanks the alternate buffer. Asking for the mode already in force does
  // nothing.
  void PrivateMode(const std::vector<int>& p, bool on) {
    for (int mode : p) {
      if (mode == 25) cursor_visible_ = on;
      if (mode == 1049 || mode == 1047 || mode == 47) {
        if (on == alternate_) continue;
        if (on) {
          if (mode == 1049) SaveCursor();
          alternate_ = true;
          alt_ = Blank();
        } else {
          alternate_ = false;
          if (mode == 1049) RestoreCursor();
        }
      }
    }
  }

  // 0 clears from the cursor to the end, 1 from the start through the cursor, and any other value
  // the whole screen. The cursor never moves.
  void EraseDisplay(int how) {
    if (how == 0) {
      EraseLine(0);
      for (int r = row_ + 1; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) Cell(r, c) = Erased();
    } else if (how == 1) {
      EraseLine(1);
      for (int r = 0; r < row_; ++r)
        for (int c = 0; c < columns_; ++c) Cell(r, c) = Erased();
    } else {
      for (auto& cell : Cells()) cell = Erased();
    }
  }

  // The cursor cell is included in both the 0 and 1 forms.
  void EraseLine(int how) {
    const int from = how == 0 ? col_ : 0;
    const int to = how == 1 ? col_ : columns_ - 1;
    for (int c = from; c <= to; ++c) Cell(row_, c) = Erased();
  }

  // A missing parameter counts as 0. "CSI m" resets, and ";1" resets and then sets bold.
  void Sgr(const std::vector<int>& p) {
    for (std::size_t k = 0; k < p.size(); ++k) {
      const int v = p[k] < 0 ? 0 : p[k];
      if (v == 0) {
        pen_ = VtCell();
      } else if (v == 1) {
        pen_.flags |= 1;
      } else if (v == 4) {
        pen_.flags |= 2;
      } else if (v == 5) {
        pen_.flags |= 4;
      } else if (v == 7) {
        pen_.flags |= 8;
      } else if (v == 10 || v == 11) {
        // The font is not part of the pen, so SGR 0 leaves pc_font_ as it was.
        pc_font_ = v == 11;
      } else if (v == 22) {
        pen_.flags &= static_cast<std::uint8_t>(~1);
      } else if (v == 24) {
        pen_.flags &= static_cast<std::uint8_t>(~2);
      } else if (v == 25) {
        pen_.flags &= static_cast<std::uint8_t>(~4);
      } else if (v == 27) {
        pen_.flags &= static_cast<std::uint8_t>(~8);
      } else if (v >= 30 && v <= 37) {
        pen_.fg = v - 30;
      } else if (v >= 90 && v <= 97) {
        pen_.fg = v - 90 + 8;
      } else if (v >= 40 && v <= 47) {
        pen_.bg = v - 40;
      } else if (v >= 100 && v <= 107) {
        pen_.bg = v - 100 + 8;
      } else if (v == 39) {
        pen_.fg = -1;
      } else if (v == 49) {
        pen_.bg = -1;
      } else if ((v == 38 || v == 48) && k + 1 < p.size()) {
        int colour = -1;
        if (p[k + 1] == 5 && k + 2 < p.size()) {
          colour = p[k + 2];
          k += 2;
        } else if (p[k + 1] == 2 && k + 4 < p.size()) {
          colour = 0x1000000 | p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
          k += 4;
        }
        (v == 38 ? pen_.fg : pen_.bg) = colour;
      }
    }
  }

  int rows_, columns_;
  std::vector<VtCell> main_, alt_;
  bool alternate_ = false;
  // Parser state, held between bytes.
  State state_ = kGround;
  // Raw bytes of the CSI being collected. Csi() parses them.
  std::string params_, intermediates_;
  int charset_slot_ = 0;
  bool g0_graphics_ = false, g1_graphics_ = false, shifted_out_ = false;
  char32_t utf8_cp_ = 0;
  // Continuation bytes still expected. 0 means no sequence is in progress.
  int utf8_left_ = 0;
  int row_ = 0, col_ = 0;
  // A character sits in the last column and the next one must wrap first.
  bool wrap_ = false;
  bool wrap_at_once_ = false;
  bool pc_font_ = false;
  // Scrolling region, inclusive rows from 0.
  int top_ = 0, bottom_ = 0;
  VtCell pen_;
  bool back_colour_erase_ = true;
  int saved_row_ = 0, saved_col_ = 0;
  VtCell saved_pen_;
  // Starts as a space, so CSI b before any print repeats spaces.
  char32_t last_ = U' ';
  bool cursor_visible_ = true;
};

}  // namespace vt_model
