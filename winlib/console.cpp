/*
 * Runs a text console inside a window of the screen. Characters go straight into video memory at a
 * cursor kept relative to the window, while the BIOS scrolls and clears the window and places the
 * hardware cursor. Keys are read through the BIOS, and an extended key is split into two codes.
 * All of it shares one ConsoleState, which InitConsole resets from the BIOS video mode and cursor
 * position. The writes, key reads and pauses look for a Ctrl-Break through CheckBreak.
 */
#include "winlib/console.h"

#include <string>

#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/runtime.h"
#include "winlib/cells.h"

namespace winlib {
namespace {

// The window is in absolute 1-based screen cells. attr colours stored text and the rows a scroll
// frees, and direct drops the retrace wait before each stored character.
struct ConsoleState {
  TextRect window;
  int cursor_x = 1;  // relative to the text window
  int cursor_y = 1;
  std::uint8_t attr = 0x07;
  std::uint8_t video_mode = 3;
  bool direct = false;
  // The scan code of an extended key whose 0 has been returned already.
  std::uint8_t pending_scan = 0;
};

ConsoleState console;

int Width() { return console.window.right - console.window.left + 1; }
int Height() { return console.window.bottom - console.window.top + 1; }

// Turns the window-relative cursor into the BIOS's 0-based absolute row in DH and column in DL:
// window top 5 with cursor_y 1 gives row 4.
void PlaceHardwareCursor() {
  pc::Regs r;
  r.ax = 0x0200;
  r.bx = 0;  // page 0
  r.dx = static_cast<std::uint16_t>(((console.window.top + console.cursor_y - 2) << 8) |
                                    ((console.window.left + console.cursor_x - 2) & 0xFF));
  pc::Int10(r);
}

// BIOS scroll of the text window: `lines` rows up, 0 blanks it all. The rows
// that come free take the current attribute.
void ScrollWindowUp(int lines) {
  pc::Regs r;
  // AH 06h scrolls up by AL lines; BH is the fill attribute, and CH/CL and DH/DL are the window's
  // 0-based corners.
  r.ax = static_cast<std::uint16_t>(0x0600 | (lines & 0xFF));
  r.bx = static_cast<std::uint16_t>(console.attr << 8);
  r.cx = static_cast<std::uint16_t>(((console.window.top - 1) << 8) | (console.window.left - 1));
  r.dx = static_cast<std::uint16_t>(((console.window.bottom - 1) << 8) | (console.window.right - 1));
  pc::Int10(r);
}

// The column is left alone. At the bottom row the window scrolls and the cursor stays on that row.
void LineFeed() {
  if (console.cursor_y < Height()) {
    ++console.cursor_y;
  } else {
    ScrollWindowUp(1);
  }
}

void StoreAtCursor(char c) {
  const VideoInfo video = GetVideoInfo();
  const int offset = ((console.window.top + console.cursor_y - 2) * video.columns +
                      (console.window.left + console.cursor_x - 2)) *
                     2;
  // The store runs with interrupts left on.
  if (!console.direct) RetraceWait(video.status_port);
  pc::PokeByte(video.segment, static_cast<std::uint16_t>(offset), static_cast<std::uint8_t>(c));
  pc::PokeByte(video.segment, static_cast<std::uint16_t>(offset + 1), console.attr);
}

// One character of console output, without looking for a break.
void Output(char c) {
  // Every character, control characters included, goes to pc::TranscribeConsole before it is acted
  // on.
  pc::TranscribeConsole(c);
  switch (c) {
    case 7:
      pc::Beep();
      break;
    // Backspace moves left without erasing and stops at column 1.
    case 8:
      if (console.cursor_x > 1) --console.cursor_x;
      break;
    case 10:
      LineFeed();
      break;
    case 13:
      console.cursor_x = 1;
      break;
    default:
      StoreAtCursor(c);
      // Writing at the last column wraps: in an 80-wide window the store at column 80 makes
      // cursor_x 81, so output goes on at column 1 of the next line, scrolling if need be.
      if (++console.cursor_x > Width()) {
        console.cursor_x = 1;
        LineFeed();
      }
      break;
  }
}

void OutputText(std::string_view text) {
  for (char c : text) Output(c);
  // The hardware cursor moves once, after the whole text.
  PlaceHardwareCursor();
}

// Ctrl-Break is looked for at every console input and output. It is echoed
// where the cursor stands and ends the program with exit code 255.
void CheckBreak() {
  if (!pc::BreakPending()) return;
  pc::ClearBreak();
  // Echoed through OutputText, which does not look for breaks.
  OutputText("^C\r\n");
  pc::Halt(255);
}

}  // namespace

void InitConsole() {
  console = ConsoleState{};
  // A break that DOS notices while it waits for the user ends the program
  // the same way.
  pc::SetBreakHandler(CheckBreak);
  // BIOS function 0Fh returns the current video mode in AL.
  pc::Regs r;
  r.ax = 0x0F00;
  pc::Int10(r);
  console.video_mode = r.al();
  const int columns = GetVideoInfo().columns;
  // The window starts as the whole screen.
  console.window = TextRect{1, 1, columns, pc::kScreenRows};

  pc::Regs pos;
  // Function 03h gives the cursor's 0-based row and column in DH and DL; they become 1-based and
  // are clamped into the screen.
  pos.ax = 0x0300;
  pc::Int10(pos);
  console.cursor_x = pos.dl() + 1;
  console.cursor_y = pos.dh() + 1;
  if (console.cursor_x > columns) console.cursor_x = columns;
  if (console.cursor_y > pc::kScreenRows) console.cursor_y = pc::kScreenRows;
}

void SetDirectOutput(bool on) { console.direct = on; }
bool DirectOutput() { return console.direct; }

TextRect TextWindow() { return console.window; }

void SetTextWindow(int left, int top, int right, int bottom) {
  const int columns = GetVideoInfo().columns;
  // A window that is reversed or runs off the screen is ignored, and the window and cursor stay as
  // they were.
  if (left < 1 || left > right || right > columns) return;
  if (top < 1 || top > bottom || bottom > pc::kScreenRows) return;
  console.window = TextRect{left, top, right, bottom};
  console.cursor_x = 1;
  console.cursor_y = 1;
  PlaceHardwareCursor();
}

void MoveCursor(int column, int row) {
  // Coordinates are relative to the window; a place outside it is ignored.
  if (column < 1 || column > Width() || row < 1 || row > Height()) return;
  console.cursor_x = column;
  console.cursor_y = row;
  PlaceHardwareCursor();
}

int CursorColumn() { return console.cursor_x; }
int CursorRow() { return console.cursor_y; }

std::uint8_t CurrentAttr() { return console.attr; }
void SetCurrentAttr(int attr) { console.attr = static_cast<std::uint8_t>(attr); }

void SetForeground(int n) {
  // Only the low byte of n counts, and values above 15 set the blink bit: n = 20 gives colour 4
  // blinking, the old background OR 84h. Any old blink is dropped and the background kept.
  const int colour = n & 0xFF;
  const int blink = colour > 15 ? 0x80 : 0;
  console.attr = static_cast<std::uint8_t>((console.attr & 0x70) | (colour & 0x0F) | blink);
}

void SetBackground(int n) {
  // Blink and foreground are kept; only the low three bits of n are used.
  console.attr = static_cast<std::uint8_t>((console.attr & 0x8F) | ((n & 7) << 4));
}

std::uint8_t VideoMode() { return console.video_mode; }

void ClearTextWindow() {
  // Zero lines blanks the whole window in the current attribute.
  ScrollWindowUp(0);
  console.cursor_x = 1;
  console.cursor_y = 1;
  PlaceHardwareCursor();
}

void WriteText(std::string_view text) {
  CheckBreak();
  OutputText(text);
}

void WriteText(char c) { WriteText(std::string_view(&c, 1)); }

void WriteNumber(long long n) { WriteText(std::to_string(n)); }

void WriteLine() { WriteText("\r\n"); }

void WriteLine(std::string_view text) {
  WriteText(text);
  WriteLine();
}

void WriteLine(char c) {
  WriteText(c);
  WriteLine();
}

std::uint8_t ReadKeyCode() {
  CheckBreak();
  // An extended key takes two calls: the first returns 0 and keeps the scan code, and the next
  // returns that code without asking the BIOS.
  if (console.pending_scan != 0) {
    const std::uint8_t scan = console.pending_scan;
    console.pending_scan = 0;
    return scan;
  }
  // A break that comes while nothing is typed is caught after each wait.
  while (!pc::BiosKeyWaiting()) {
    pc::WaitForInput();
    CheckBreak();
  }
  const std::uint16_t key = pc::BiosReadKey();
  const auto character = static_cast<std::uint8_t>(key & 0xFF);
  // The BIOS key word holds the character in its low byte and the scan code in its high byte.
  if (character == 0) console.pending_scan = static_cast<std::uint8_t>(key >> 8);
  return character;
}

bool KeyWaiting() {
  CheckBreak();
  // A held scan code counts as a waiting key.
  return console.pending_scan != 0 || pc::BiosKeyWaiting();
}

void PauseMs(int ms) {
  // A pause of zero or less returns without looking for a break.
  if (ms <= 0) return;
  pc::Delay(ms);
  // A break cuts the pause short and is acted on at once.
  CheckBreak();
}

}  // namespace winlib
