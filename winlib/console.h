// The console layer: a text window with a cursor and a current attribute,
// console output into it, key reading and pauses.
//
// Positions handed to and returned by the cursor routines are relative to the
// text window and 1-based; the text window itself is given in absolute,
// 1-based screen columns and rows.
#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>

namespace winlib {

// Starts the console: the text window is the whole screen, the cursor stands
// where the BIOS has it, the attribute is light grey on black (07h) and the
// video mode is read from the BIOS. Output goes through retrace waits until
// the window library switches direct output on.
void InitConsole();

// Direct output: store straight into video memory without waiting for the
// display's retrace.
void SetDirectOutput(bool on);
bool DirectOutput();

// The text window in absolute screen positions.
struct TextRect {
  int left = 1, top = 1, right = 80, bottom = 25;
};
TextRect TextWindow();

// Ignored unless 1 <= left <= right <= columns and 1 <= top <= bottom <= rows;
// otherwise the text window is set and the cursor goes to its top-left cell.
void SetTextWindow(int left, int top, int right, int bottom);
// Relative to the text window; ignored when outside it.
void MoveCursor(int column, int row);
int CursorColumn();
int CursorRow();

std::uint8_t CurrentAttr();
void SetCurrentAttr(int attr);  // low byte
// 0-15: that foreground, no blink; 16 and above: foreground n AND 15, blinking.
void SetForeground(int n);
// Background n AND 7; foreground and blink stay.
void SetBackground(int n);
// The BIOS video mode at start-up; 7 is monochrome.
std::uint8_t VideoMode();

// Blanks the text window in CurrentAttr and homes the cursor.
void ClearTextWindow();

// Console output at the cursor in CurrentAttr, wrapping at the right edge
// and scrolling the text window at its bottom. Characters 7 (beep), 8 (back
// one column, not past column 1), 10 (down one row) and 13 (column 1) act
// and are not shown. Numbers are written in decimal.
void WriteText(std::string_view text);
void WriteText(char c);
void WriteNumber(long long n);
template <std::integral T>
  requires(!std::same_as<T, char> && !std::same_as<T, bool>)
void WriteText(T n) {
  WriteNumber(static_cast<long long>(n));
}
// The same followed by a carriage return and a line feed.
void WriteLine();
void WriteLine(std::string_view text);
void WriteLine(char c);
template <std::integral T>
  requires(!std::same_as<T, char> && !std::same_as<T, bool>)
void WriteLine(T n) {
  WriteNumber(static_cast<long long>(n));
  WriteLine();
}

// Waits for a key and returns its character; for an extended key it returns
// 0, and the next call returns the scan code.
std::uint8_t ReadKeyCode();
// True when ReadKeyCode would not wait.
bool KeyWaiting();
void PauseMs(int ms);

}  // namespace winlib
