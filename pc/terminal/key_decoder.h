// Terminal input to PC keys: the keys the terminal's own entry describes,
// one table from byte sequences to key words for what entries leave out, the
// mouse reports of xterm-compatible terminals, and bracketed pastes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/keys.h"

namespace pc {

struct DecodedInput {
  enum Kind {
    kNone,        // the bytes were consumed and mean nothing (unknown sequence)
    kKey,         // key: character low byte, scan code high byte
    kMouse,       // a mouse report, see below
    kWheel,       // notches: negative up, positive down
    kBreak,       // Ctrl-C
    kPasteStart,  // the terminal begins a bracketed paste
    kPasteEnd,    // ... and ends it
    kIncomplete,  // more bytes are needed to tell
  } kind = kNone;
  std::uint16_t key = 0;
  bool pasted = false;  // a key that is part of a bracketed paste
  // Mouse: the cell (row, column from 0). A report either says every button
  // held (`buttons` 0-3: motion, the X10 release), or that one button went
  // down or up (`buttons` -1, `button` its bit, 0 for one the PC lacks).
  int row = 0, column = 0, buttons = -1, button = 0;
  bool down = false;
  int notches = 0;
  std::size_t length = 0;  // bytes consumed
};

// A key string from the terminal's entry and the key it stands for.
struct TermKey {
  std::string bytes;
  std::uint16_t key;
};

// Decodes terminal input. It keeps no mouse state: which buttons are held is
// the mouse driver's business.
class InputDecoder {
 public:
  // The key strings of the terminal's entry: looked up before the built-in
  // table, so where the two disagree the entry wins.
  void SetTermKeys(std::vector<TermKey> keys) { term_keys_ = std::move(keys); }
  // The marks that open and close a bracketed paste (the entry's PS and PE,
  // or the xterm ones).
  void SetPasteMarks(std::string start, std::string end) {
    paste_start_ = std::move(start);
    paste_end_ = std::move(end);
  }

  // Decodes the input at the start of `bytes`. A lone ESC, or an incomplete
  // sequence, gives kIncomplete unless `final` is set (the escape delay has
  // run out), when a lone ESC is the Esc key and a cut-off sequence is
  // dropped.
  DecodedInput Decode(std::string_view bytes, bool final);

 private:
  DecodedInput DecodePasted(std::string_view bytes, bool final);
  std::vector<TermKey> term_keys_;
  std::string paste_start_ = "\x1b[200~", paste_end_ = "\x1b[201~";
  bool in_paste_ = false;
};

}  // namespace pc
