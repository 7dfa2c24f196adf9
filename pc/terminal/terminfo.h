// Terminfo look-ups kept apart: <term.h> defines a macro for every capability
// name (lines, columns, buttons, ...), which must not meet the rest of the code.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pc/terminal/key_decoder.h"

namespace pc::terminal {

enum class TermCheck { kUsable, kUnknown, kCannotAddress };

// Whether terminal type `term` is known here and can move the cursor.
TermCheck CheckTermType(const char* term);

// A capability with one or two numeric parameters (a cursor address, a
// column, a count, a scrolling region). The usual forms, a prefix and a
// decimal number or two, are written directly; anything else goes through
// the terminfo parameter interpreter.
class ParamCap {
 public:
  ParamCap() = default;
  ParamCap(std::string pattern, int params);

  bool empty() const { return pattern_.empty(); }
  void Append(std::string& out, int a, int b = 0) const;
  // Asked for often, to weigh one way of moving against another.
  std::size_t Length(int a, int b = 0) const {
    if (!simple_ || a < 0 || b < 0) return ExpandedLength(a, b);
    return fixed_length_ + Digits(a + offset1_) + (params_ == 2 ? Digits(b + offset2_) : 0);
  }

 private:
  static std::size_t Digits(int n) { return n >= 1000 ? 4 : n >= 100 ? 3 : n >= 10 ? 2 : 1; }
  void Expand(std::string& out, int a, int b) const;
  std::size_t ExpandedLength(int a, int b) const;

  std::string pattern_;
  int params_ = 1;
  bool simple_ = false;
  std::string prefix_, middle_, suffix_;
  std::size_t fixed_length_ = 0;  // of prefix, middle and suffix
  int offset1_ = 0, offset2_ = 0;
};

// What the writer needs of a terminal type, copied out of its terminfo entry
// with padding removed. A missing capability is empty.
struct TermCaps {
  int width = 80, height = 24;  // the entry's size; the real one comes from the terminal
  int colours = 0;              // 0: none
  bool bce = false;             // erasing paints the current background
  bool am = false, xenl = false, msgr = false;

  std::string clear, el, sgr0, op, bold, smul, blink, rev;
  std::string smacs, rmacs, enacs, acsc;
  std::string civis, cnorm, smcup, rmcup, smkx, rmkx, smam, rmam;
  // The PC's cursor is a blinking underline; where the terminal can set its
  // cursor's shape it is drawn so, and the terminal's own shape comes back.
  std::string underline_cursor, normal_cursor_shape;
  std::string bel, cr, cud1, cuu1, cuf1, cub1, home, ind, ri;
  std::string ich1, smir, rmir;  // inserting a character
  std::string kmous;
  // The key strings the entry gives for the keys the programs use (in the
  // keypad mode smkx sets), and its bracketed paste: BE/BD turn it on and
  // off, PS/PE mark a paste.
  std::vector<TermKey> keys;
  std::string paste_on, paste_off, paste_start, paste_end;
  std::string setaf[16], setab[16];  // for the colours the terminal has
  ParamCap cup, hpa, vpa, cuf, cub, cud, cuu, ech, csr, indn, rin, ich;
};

// Loads the entry of terminal type `term` (nullptr: $TERM), measured on
// `fd`. False when the type is unknown.
bool LoadCaps(const char* term, int fd, TermCaps& caps);

// The key strings of terminal type `term`'s entry, as LoadCaps gives them;
// empty when the type is unknown.
std::vector<TermKey> LoadTermKeys(const char* term);

}  // namespace pc::terminal
