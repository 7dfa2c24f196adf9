// The desktop pattern grid: the 32 patterns that can fill the screen behind
// the package's main menu, shown as numbered swatches, one chosen by number.
#pragma once

#include <cstdint>

namespace setup {

struct DesktopPattern {
  std::uint8_t Char;  // B0h light, B1h medium, B2h dark shade
  std::uint8_t Foreground;
  std::uint8_t Background;
};

inline constexpr int kPatternCount = 32;

// Pattern n (1..32) is PatternTable[n - 1]. The numbers are what QL3.DAT
// stores in BackgroundPattern. 25..32 are the eight plain backgrounds.
inline constexpr DesktopPattern PatternTable[kPatternCount] = {
    {0xB0, 1, 0},  {0xB0, 9, 0},  {0xB0, 0, 1},  {0xB1, 9, 0},  {0xB0, 15, 1}, {0xB0, 1, 7},  {0xB1, 15, 1},
    {0xB2, 15, 1}, {0xB0, 15, 0}, {0xB1, 15, 0}, {0xB0, 0, 7},  {0xB2, 0, 7},  {0xB0, 15, 7}, {0xB0, 15, 3},
    {0xB0, 1, 3},  {0xB0, 3, 0},  {0xB0, 0, 2},  {0xB0, 15, 2}, {0xB0, 14, 0}, {0xB0, 1, 4},  {0xB0, 0, 4},
    {0xB0, 15, 4}, {0xB0, 0, 6},  {0xB0, 1, 6},  {0xB0, 0, 0},  {0xB0, 1, 1},  {0xB0, 2, 2},  {0xB0, 3, 3},
    {0xB0, 4, 4},  {0xB0, 5, 5},  {0xB0, 6, 6},  {0xB0, 7, 7},
};

// Shows every pattern and lets the user type the number of one; the number
// typed goes into ColorTable.Pattern however the edit ended, Esc included.
void PickBackgroundPattern();

}  // namespace setup
