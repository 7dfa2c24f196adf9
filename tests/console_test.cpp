// The console layer: the text window, output with wrapping and scrolling,
// control characters, colours, keys and Ctrl-Break.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/bios.h"
#include "pc/runtime.h"
#include "tests/headless_fixture.h"
#include "winlib/cells.h"
#include "winlib/console.h"

namespace {

using namespace winlib;

// Each test starts on a freshly started headless machine with a backend that scripts keys and
// reads back cells.
class Console : public qltest::HeadlessTest {};

TEST_F(Console, StartsOnTheWholeScreenInLightGreyOnBlack) {
  const TextRect w = TextWindow();
  EXPECT_EQ(w.left, 1);
  EXPECT_EQ(w.top, 1);
  EXPECT_EQ(w.right, 80);
  EXPECT_EQ(w.bottom, 25);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(CurrentAttr(), 0x07);
  EXPECT_EQ(VideoMode(), 3);
  EXPECT_TRUE(DirectOutput());  // the window library's start-up turned it on

  // A backend built with {true, false} presents a monochrome display, which reports mode 7 once
  // started.
  pc::HeadlessBackend mono({true, false});
  qltest::StartMachine(mono);
  EXPECT_EQ(VideoMode(), 7);
}

TEST_F(Console, OutputWrapsAtTheRightEdgeAndScrollsOnlyTheTextWindow) {
  qltest::FillPattern();
  const auto before = qltest::Screen();
  SetTextWindow(11, 6, 20, 8);  // 10 columns, 3 rows
  SetCurrentAttr(0x1E);
  WriteText("0123456789abcdefghijABCDEFGHIJ+-*/=");

  // 35 characters in 30 cells: the first row has scrolled away, and the
  // row that came free is blank in the current attribute.
  EXPECT_EQ(backend.Cells(6, 11, 20), "abcdefghij");
  EXPECT_EQ(backend.Cells(7, 11, 20), "ABCDEFGHIJ");
  EXPECT_EQ(backend.Cells(8, 11, 20), "+-*/=     ");
  EXPECT_EQ(backend.AttrAt(8, 20), 0x1E);
  // The 35th character, '=', went into column 5 of window row 3, so the cursor, counted within the
  // window, waits at column 6.
  EXPECT_EQ(CursorColumn(), 6);
  EXPECT_EQ(CursorRow(), 3);

  std::vector<qltest::Cell> window;
  qltest::AddRect(window, 6, 11, 3, 10);
  // Only the window's 30 cells differ from the pattern, which shows the scroll moved nothing
  // outside the window.
  EXPECT_EQ(qltest::ChangedCells(before, qltest::Screen()), window);

  // The hardware cursor follows, in absolute positions counted from 0.
  pc::PresentScreen();
  // Window column 6 from screen column 11 is screen column 16, which is 15 from 0. Window row 3
  // from screen row 6 is screen row 8, which is 7 from 0.
  EXPECT_EQ(backend.Cursor().row, 7);
  EXPECT_EQ(backend.Cursor().column, 15);
}

TEST_F(Console, ControlCharactersMoveTheCursorAndAreNotShown) {
  struct Case {
    const char* text;
    const char* row1;  // the first four cells of the text window's rows
    const char* row2;
    int column, row;
    int beeps;
  };
  // A backspace moves left without erasing, so the next character overwrites. A carriage return
  // goes to column 1, and a bell beeps without taking a cell.
  const Case cases[] = {
      {"ab\bc", "ac  ", "    ", 3, 1, 0},
      {"\b\bx", "x   ", "    ", 2, 1, 0},  // not past column 1
      {"abc\rX", "Xbc ", "    ", 2, 1, 0},
      {"ab\ncd", "ab  ", "  cd", 5, 2, 0},  // a line feed keeps the column
      {"a\ab", "ab  ", "    ", 3, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    qltest::StartMachine(backend);
    SetTextWindow(5, 5, 30, 10);
    const int beeps = backend.Beeps();
    WriteText(c.text);
    EXPECT_EQ(backend.Cells(5, 5, 8), c.row1);
    EXPECT_EQ(backend.Cells(6, 5, 8), c.row2);
    EXPECT_EQ(CursorColumn(), c.column);
    EXPECT_EQ(CursorRow(), c.row);
    EXPECT_EQ(backend.Beeps() - beeps, c.beeps);
  }
}

// The WriteText overloads print integers in decimal, chars and text without moving to a new line.
// WriteLine then ends the line at column 1 of the next row.
TEST_F(Console, WriteLineEndsTheLineAndNumbersAreDecimal) {
  WriteText(-42);
  WriteText(' ');
  WriteText(static_cast<std::uint16_t>(65535));
  WriteLine("!");
  EXPECT_EQ(backend.Cells(1, 1, 10), "-42 65535!");
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 2);
  WriteLine(7L);
  WriteLine('z');
  WriteLine();
  EXPECT_EQ(backend.CharAt(2, 1), '7');
  EXPECT_EQ(backend.CharAt(3, 1), 'z');
  // Starting from row 2, three WriteLine calls leave the cursor on row 5.
  EXPECT_EQ(CursorRow(), 5);
}

// Each rejected rectangle leaves the window and the cursor as they were: a side at 0 or past 80 or
// 25, left beyond right, or top below bottom.
TEST_F(Console, SetTextWindowIgnoresRectanglesOffTheScreenOrEmpty) {
  SetTextWindow(10, 5, 40, 20);
  MoveCursor(3, 4);
  struct Rect {
    int left, top, right, bottom;
  };
  for (Rect r : {Rect{0, 1, 80, 25}, Rect{1, 0, 80, 25}, Rect{1, 1, 81, 25}, Rect{1, 1, 80, 26},
                 Rect{21, 1, 20, 25}, Rect{1, 11, 80, 10}}) {
    SetTextWindow(r.left, r.top, r.right, r.bottom);
    const TextRect w = TextWindow();
    EXPECT_EQ(w.left, 10);
    EXPECT_EQ(w.top, 5);
    EXPECT_EQ(w.right, 40);
    EXPECT_EQ(w.bottom, 20);
    EXPECT_EQ(CursorColumn(), 3);
    EXPECT_EQ(CursorRow(), 4);
  }
  // One cell is a window; the cursor goes to its top-left cell.
  SetTextWindow(80, 25, 80, 25);
  EXPECT_EQ(TextWindow().left, 80);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
}

TEST_F(Console, MoveCursorIsRelativeToTheWindowAndIgnoresPositionsOutsideIt) {
  SetTextWindow(10, 5, 19, 9);
  MoveCursor(10, 5);
  EXPECT_EQ(CursorColumn(), 10);
  EXPECT_EQ(CursorRow(), 5);
  // The window is 10 columns by 5 rows, so each of these positions lies just outside it and is
  // ignored.
  for (auto [column, row] : {std::pair{0, 1}, std::pair{11, 1}, std::pair{1, 0}, std::pair{1, 6}}) {
    MoveCursor(column, row);
    EXPECT_EQ(CursorColumn(), 10);
    EXPECT_EQ(CursorRow(), 5);
  }
  pc::PresentScreen();
  // Window column 10 from screen column 10 is screen column 19, which is 18 from 0. Window row 5
  // from screen row 5 is screen row 9, which is 8 from 0.
  EXPECT_EQ(backend.Cursor().row, 8);
  EXPECT_EQ(backend.Cursor().column, 18);
}

TEST_F(Console, ForegroundAndBackgroundChangeOnlyTheirBits) {
  struct Case {
    int start;
    bool foreground;  // else background
    int n;
    int attr;
  };
  // A foreground n sets the low 4 bits and clears blink, and 16 or more sets blink, so 20 on 0x1F
  // gives 0x94. A background takes n AND 7 into bits 4 to 6 and keeps blink, so 4 on 0x8E gives
  // 0xCE.
  const Case cases[] = {
      {0x07, true, 14, 0x0E},  {0x1F, true, 4, 0x14},   {0x8F, true, 3, 0x03},  // blink cleared
      {0x1F, true, 20, 0x94},  {0x70, true, 31, 0xFF},                          // 16 and above blink
      {0x8E, false, 4, 0xCE},  {0x07, false, 9, 0x17},  {0x7F, false, 0, 0x0F},  // n AND 7
  };
  for (const Case& c : cases) {
    SetCurrentAttr(c.start);
    if (c.foreground) {
      SetForeground(c.n);
    } else {
      SetBackground(c.n);
    }
    EXPECT_EQ(CurrentAttr(), c.attr) << std::hex << c.start << (c.foreground ? " fg " : " bg ") << std::dec << c.n;
  }
}

// Only the window's 3 rows by 10 columns become blanks in the current attribute, and the cursor
// goes to the window's cell (1, 1).
TEST_F(Console, ClearTextWindowBlanksOnlyTheWindowAndHomesTheCursor) {
  qltest::FillPattern();
  const auto before = qltest::Screen();
  SetTextWindow(3, 4, 12, 6);
  MoveCursor(5, 2);
  SetCurrentAttr(0x4F);
  ClearTextWindow();
  std::vector<qltest::Cell> window;
  qltest::AddRect(window, 4, 3, 3, 10);
  EXPECT_EQ(qltest::ChangedCells(before, qltest::Screen()), window);
  EXPECT_EQ(backend.Cells(5, 3, 12), std::string(10, ' '));
  EXPECT_EQ(backend.AttrAt(6, 12), 0x4F);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
}

TEST_F(Console, ExtendedKeysComeAsZeroThenTheirScanCode) {
  backend.Keys({'a', pc::key::kF1, pc::key::kEnter});
  EXPECT_EQ(ReadKeyCode(), 'a');
  EXPECT_EQ(ReadKeyCode(), 0);
  // After the 0 of an extended key, its scan code is already pending, so KeyWaiting reports it
  // without a key being scripted.
  EXPECT_TRUE(KeyWaiting());  // the scan code is there without waiting
  EXPECT_EQ(ReadKeyCode(), 59);
  EXPECT_EQ(ReadKeyCode(), 13);
  EXPECT_FALSE(KeyWaiting());
  EXPECT_TRUE(backend.ScriptEmpty());
}

TEST_F(Console, PauseMsWaitsThatLong) {
  const std::uint64_t start = backend.Clock();
  PauseMs(3000);
  EXPECT_EQ(backend.Clock() - start, 3000u);
}

// Ctrl-Break is noticed at the next input or output: "^C" and a line end
// where the cursor stands, then the end through the exit chain with 255.
TEST(ConsoleBreak, IsEchoedAndEndsTheProgramWith255) {
  struct Case {
    const char* name;
    void (*main_sequence)();
  };
  // The flag is static so the captureless lambdas can set it. It stays false only if the break
  // ends the program before the next statement.
  static bool went_on;
  const Case cases[] = {
      {"waiting for a key",
       [] {
         qltest::StartLibrary();
         WriteText("abc");
         ReadKeyCode();
         went_on = true;
       }},
      {"writing",
       [] {
         qltest::StartLibrary();
         WriteText("abc");
         pc::DeliverBreak();
         WriteText("def");
         went_on = true;
       }},
      {"polling for a key",
       [] {
         qltest::StartLibrary();
         WriteText("abc");
         pc::DeliverBreak();
         KeyWaiting();
         went_on = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    went_on = false;
    pc::HeadlessBackend backend;
    backend.Break();
    EXPECT_EQ(pc::RunProgram(backend, c.main_sequence), 255);
    EXPECT_FALSE(went_on);
    // The exit code 255 comes without an error address, unlike the range error's 201.
    EXPECT_FALSE(pc::GetErrorAddress().set);
    // The "writing" case shows no "def", so the break was acted on before that text went out.
    EXPECT_EQ(backend.Cells(1, 1, 6), "abc^C ");
    EXPECT_EQ(backend.Cursor().row, 1);  // column 1 of the next row
    EXPECT_EQ(backend.Cursor().column, 0);
  }
}

}  // namespace
