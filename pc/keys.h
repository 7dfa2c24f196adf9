// Terminal input to PC keys: one table from byte sequences to key words, and
// the mouse reports of xterm-compatible terminals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pc {

// Key words as the BIOS gives them: the character in the low byte, the scan
// code in the high byte; extended keys have character 0.
namespace key {
constexpr std::uint16_t Ext(std::uint8_t scan) { return static_cast<std::uint16_t>(scan << 8); }
constexpr std::uint16_t kEnter = 13, kEsc = 27, kBackspace = 8, kTab = 9;
constexpr std::uint16_t kF1 = Ext(59), kF2 = Ext(60), kF3 = Ext(61), kF4 = Ext(62), kF5 = Ext(63);
constexpr std::uint16_t kF6 = Ext(64), kF7 = Ext(65), kF8 = Ext(66), kF9 = Ext(67), kF10 = Ext(68);
constexpr std::uint16_t kF11 = Ext(133), kF12 = Ext(134);
constexpr std::uint16_t kHome = Ext(71), kUp = Ext(72), kPgUp = Ext(73), kLeft = Ext(75), kRight = Ext(77);
constexpr std::uint16_t kEnd = Ext(79), kDown = Ext(80), kPgDn = Ext(81), kIns = Ext(82), kDel = Ext(83);
constexpr std::uint16_t kCtrlDel = Ext(147);
}  // namespace key

struct DecodedInput {
  enum Kind {
    kNone,        // the bytes were consumed and mean nothing (unknown sequence)
    kKey,         // key: character low byte, scan code high byte
    kMouse,       // row, column (from 0), buttons held after the report
    kWheel,       // notches: negative up, positive down
    kBreak,       // Ctrl-C
    kIncomplete,  // more bytes are needed to tell
  } kind = kNone;
  std::uint16_t key = 0;
  int row = 0, column = 0, buttons = 0, notches = 0;
  std::size_t length = 0;  // bytes consumed
};

// Decodes terminal input. It remembers which mouse buttons are held, since
// the terminals report presses and releases one at a time.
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
