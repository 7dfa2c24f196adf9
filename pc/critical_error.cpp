/*
 * Draws a white-on-red double-line box over the middle of the screen naming a disk problem and
 * file, then waits for R, G, Esc or a break. It saves the displayed cells and reads the cursor
 * shape (Int10 03h) first, hides the cursor while the box shows, and puts both back before
 * returning.
 */
#include "pc/critical_error.h"

#include <algorithm>
#include <array>
#include <string>

#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/memory.h"

namespace pc::dos {

namespace {

constexpr std::uint8_t kAttr = 0x4F;  // white on red
constexpr int kTop = 9, kLeft = 10, kWidth = 60, kHeight = 6;

// Row and column count from 1: row 9, column 10 lands at offset (8 * kScreenColumns + 9) * 2.
void Put(int row, int column, std::uint8_t ch) {
  PokeWord(ScreenSegment(), static_cast<std::uint16_t>(((row - 1) * kScreenColumns + column - 1) * 2),
           static_cast<std::uint16_t>(kAttr << 8 | ch));
}

// Text is clipped before the right border column, kLeft + kWidth - 1 = 69.
void Text(int row, int column, std::string_view text) {
  for (std::size_t i = 0; i < text.size() && column + static_cast<int>(i) < kLeft + kWidth - 1; ++i)
    Put(row, column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]));
}

}  // namespace

bool AskRetry(std::string_view problem, std::string_view file) {
  std::array<std::uint8_t, kScreenBytes> saved{};
  std::copy_n(DisplayedCells(), kScreenBytes, saved.begin());
  Regs cursor;
  cursor.ax = 0x0300;
  Int10(cursor);

  for (int r = kTop; r < kTop + kHeight; ++r)
    for (int c = kLeft; c < kLeft + kWidth; ++c) {
      bool top = r == kTop, bottom = r == kTop + kHeight - 1, left = c == kLeft, right = c == kLeft + kWidth - 1;
      std::uint8_t ch = 0x20;
      if ((top || bottom) && (left || right)) ch = top ? (left ? 0xC9 : 0xBB) : (left ? 0xC8 : 0xBC);
      else if (top || bottom) ch = 0xCD;
      else if (left || right) ch = 0xBA;
      Put(r, c, ch);
    }
  Text(kTop, kLeft + 2, " Disk Error ");
  Text(kTop + 1, kLeft + 2, std::string(problem) + ".");
  std::string name = "File: " + std::string(file);
  // A name over 56 characters keeps its first 53 plus "...", exactly 56, so it fits inside the
  // box.
  if (name.size() > kWidth - 4) name = name.substr(0, kWidth - 7) + "...";
  Text(kTop + 2, kLeft + 2, name);
  Text(kTop + 4, kLeft + 2, "R = Retry    G = Give up");
  Regs hide;
  hide.ax = 0x0100;
  hide.cx = 0x2000;
  Int10(hide);

  bool retry = false;
  bool user_break = false;
  for (;;) {
    std::uint16_t key = BiosReadKey();
    char c = static_cast<char>(key & 0xFF);
    if (c == 'r' || c == 'R') {
      retry = true;
      break;
    }
    // BiosReadKey returns 0 while a break is pending, so the break is checked after every key but
    // R.
    user_break = BreakPending();
    if (c == 'g' || c == 'G' || c == 27 || user_break) break;
  }

  for (int i = 0; i < kScreenBytes; i += 2)
    PokeWord(ScreenSegment(), static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(saved[i + 1] << 8 | saved[i]));
  Regs shape;
  shape.ax = 0x0100;
  // Only the shape needs restoring; Put writes memory directly and never moves the cursor.
  shape.cx = cursor.cx;
  Int10(shape);
  // A break here ends the program as a break anywhere does; giving up would
  // hand the program an error it would report as a failure of the disk.
  if (user_break) Int23();
  return retry;
}

}  // namespace pc::dos
