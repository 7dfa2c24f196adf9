// PC key codes as the console layer and the menu hand them out: the
// character of an ordinary key, and the scan code that follows a 0 for an
// extended key. They are the two halves of the BIOS key words.
#pragma once

#include <cstdint>

#include "pc/keys.h"

namespace winlib {

constexpr std::uint8_t Character(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }
constexpr std::uint8_t Scan(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }

inline constexpr std::uint8_t kBackspace = Character(pc::key::kBackspace);
inline constexpr std::uint8_t kEnter = Character(pc::key::kEnter);
inline constexpr std::uint8_t kEsc = Character(pc::key::kEsc);

inline constexpr std::uint8_t kF1 = Scan(pc::key::kF1);
inline constexpr std::uint8_t kF3 = Scan(pc::key::kF3);
inline constexpr std::uint8_t kHome = Scan(pc::key::kHome);
inline constexpr std::uint8_t kUp = Scan(pc::key::kUp);
inline constexpr std::uint8_t kPgUp = Scan(pc::key::kPgUp);
inline constexpr std::uint8_t kLeft = Scan(pc::key::kLeft);
inline constexpr std::uint8_t kRight = Scan(pc::key::kRight);
inline constexpr std::uint8_t kEnd = Scan(pc::key::kEnd);
inline constexpr std::uint8_t kDown = Scan(pc::key::kDown);
inline constexpr std::uint8_t kPgDn = Scan(pc::key::kPgDn);
inline constexpr std::uint8_t kIns = Scan(pc::key::kIns);
inline constexpr std::uint8_t kDel = Scan(pc::key::kDel);
inline constexpr std::uint8_t kNoGlyph = Scan(pc::key::kNoGlyph);
inline constexpr std::uint8_t kCtrlDel = Scan(pc::key::kCtrlDel);

}  // namespace winlib
