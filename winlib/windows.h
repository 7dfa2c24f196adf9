// The window stack and text placement.
//
// Windows are opened with OpenWindow over whatever the screen shows and
// closed with CloseWindow in reverse order; closing puts back every cell the
// window and its shadow covered, and returns the console's text window,
// attribute and cursor to the window beneath. Rows and columns are absolute
// and 1-based; offsets inside a window count from its frame (0 is the border,
// 1 the first interior row or column).
#pragma once

#include <cstdint>
#include <string_view>

#include "winlib/cells.h"

namespace winlib {

// For the base window (entry 0), Row/Height/Column/Width hold the top row,
// bottom row, left column and right column of the start-up text window.
struct WindowRecord {
  std::int16_t Row = 0;
  std::int16_t Height = 0;
  std::int16_t Column = 0;
  std::int16_t Width = 0;
  std::int16_t InteriorAttr = 0;
  std::int16_t FrameAttr = 0;
  std::int16_t Style = 0;
  std::int16_t Shadow = 0;
  std::int16_t CursorX = 0;  // relative to this window's text window; kept when
  std::int16_t CursorY = 0;  // a window is opened on top of this one
};

// At most this many windows stand above the base window.
inline constexpr int kMaxWindows = 20;

// Opening a window beyond kMaxWindows, or closing one when none is open,
// stops the program with run-time error 204 (invalid pointer operation).
inline constexpr std::uint16_t kWindowStackError = 204;

// Windows open above the base window.
int WindowCount();
// The window on top (the base window when none is open).
const WindowRecord& TopWindow();

void OpenWindow(const Box& box);
void CloseWindow();
// The same box as OpenWindow draws, neither saved nor pushed; the text
// window, attribute and cursor stay.
void DrawFrame(const Box& box);

// A caption on the top window's frame: 1-3 on the top border (left, centred,
// right), 4-6 likewise on the bottom border. Other positions write nothing.
void WriteOnFrame(int position, int attr, std::string_view text);
void WriteInWindow(int row_offset, int column_offset, std::string_view text);
// Centred on column left + (right - left) / 2.
void WriteCentered(int row, int left, int right, std::string_view text, int attr);
void WriteCenteredInWindow(int row_offset, std::string_view text);

// The hardware cursor's start and end scan lines (BIOS video service 01h);
// a start line of 20h switches the cursor off.
void SetCursorShape(std::uint8_t start, std::uint8_t end);
void HideCursor();
void ShowCursor();

// An ordinary file (read-only ones included) of that name, or matching that
// pattern, exists; directories, hidden and system files do not count.
bool FileExists(std::string_view name);

enum Adapter : int { kAdapterMono = 0, kAdapterCga = 1, kAdapterEga = 2, kAdapterMcga = 3, kAdapterVga = 4 };
int DetectAdapter();

// The library's start-up: run once, after InitConsole and before anything
// else of the program. Switches the console to direct output, joins the exit
// chain, records the base window, sets ExplodeDelay to 500 and the menu and
// mouse variables.
void InitWindows();
// The library's link in the exit chain: gives back the window records and
// save buffers and passes on to the handler it found. The screen stays as it
// is.
void WindowExitHandler();

}  // namespace winlib
