// Terminal input to PC keys: one table from byte sequences to key words, and
// the mouse reports of xterm-compatible terminals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/keys.h"

namespace pc {

struct DecodedInput {
  enum Kind {
    kNone,        // the bytes were consumed and mean nothing (unknown sequence)
    kKey,         // key: character low byte, scan code high byte
    kMouse,       // row, column (from 0), buttons held after the report, and
                  // the button it pressed, if it is a press
    kWheel,       // notches: negative up, positive down
    kBreak,       // Ctrl-C
    kIncomplete,  // more bytes are needed to tell
  } kind = kNone;
  std::uint16_t key = 0;
  int row = 0, column = 0, buttons = 0, pressed = 0, notches = 0;
  std::size_t length = 0;  // bytes consumed
};

// Decodes terminal input. It remembers which mouse buttons are held, since
// the terminals report presses and releases one at a time; motion reports
// and keys from the keyboard put that right when a release was lost.
class InputDecoder {
 public:
  // Decodes the input at the start of `bytes`. A lone ESC, or an incomplete
  // sequence, gives kIncomplete unless `final` is set (the escape delay has
  // run out), when a lone ESC is the Esc key and a cut-off sequence is
  // dropped.
  DecodedInput Decode(std::string_view bytes, bool final);

 private:
  int held_ = 0;
};

}  // namespace pc
