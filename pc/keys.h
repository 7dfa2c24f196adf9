// The PC's key words: what the BIOS keyboard service hands a program.
#pragma once

#include <cstdint>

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
// A character typed at the terminal that the PC has no glyph for: no PC key
// has this scan code, so every program passes over it, and a field that
// takes typed text refuses it with a bell.
constexpr std::uint16_t kNoGlyph = Ext(255);
}  // namespace key

}  // namespace pc
