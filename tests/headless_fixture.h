// A machine on the headless backend with the console layer and the window
// library started, as a program has them when its main sequence begins.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/headless.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "winlib/console.h"
#include "winlib/windows.h"

namespace qltest {

// The start-up a program's main sequence begins with.
inline void StartLibrary() {
  winlib::InitConsole();
  winlib::InitWindows();
}

inline void StartMachine(pc::HeadlessBackend& backend) {
  pc::ResetMachine(backend);
  StartLibrary();
}

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override { StartMachine(backend); }
  pc::HeadlessBackend backend;
};

// The cells the display shows (character, attribute; row after row).
inline std::vector<std::uint8_t> Screen() {
  const std::uint8_t* cells = pc::DisplayedCells();
  return std::vector<std::uint8_t>(cells, cells + pc::kScreenBytes);
}

// Fills the screen with a different character in every run of 26 cells and
// attributes 20h-2Fh, none of them a blank or a box-drawing character, so
// that any cell a routine touches shows.
inline void FillPattern() {
  const std::uint16_t segment = pc::ScreenSegment();
  for (int i = 0; i < pc::kScreenRows * pc::kScreenColumns; ++i) {
    pc::PokeByte(segment, static_cast<std::uint16_t>(i * 2), static_cast<std::uint8_t>('a' + i % 26));
    pc::PokeByte(segment, static_cast<std::uint16_t>(i * 2 + 1), static_cast<std::uint8_t>(0x20 + i % 16));
  }
}

struct Cell {
  int row, column;  // from 1
  bool operator<(const Cell& o) const { return row != o.row ? row < o.row : column < o.column; }
  bool operator==(const Cell& o) const = default;
  friend void PrintTo(const Cell& c, std::ostream* os) { *os << "(" << c.row << "," << c.column << ")"; }
};

// The cells whose character or attribute differ between two screens.
inline std::vector<Cell> ChangedCells(const std::vector<std::uint8_t>& before,
                                      const std::vector<std::uint8_t>& after) {
  std::vector<Cell> changed;
  for (int i = 0; i < pc::kScreenRows * pc::kScreenColumns; ++i) {
    if (before[i * 2] != after[i * 2] || before[i * 2 + 1] != after[i * 2 + 1]) {
      changed.push_back(Cell{i / pc::kScreenColumns + 1, i % pc::kScreenColumns + 1});
    }
  }
  return changed;
}

// Every cell of a rectangle, in screen order.
inline void AddRect(std::vector<Cell>& cells, int row, int column, int rows, int columns) {
  for (int r = row; r < row + rows; ++r)
    for (int c = column; c < column + columns; ++c) cells.push_back(Cell{r, c});
}

}  // namespace qltest
