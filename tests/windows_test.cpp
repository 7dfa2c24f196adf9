// The window stack: opening and closing, text on and in windows, the cursor
// shape, file and adapter tests, the start-up and the exit chain.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/bios.h"
#include "pc/runtime.h"
#include "tests/headless_fixture.h"
#include "tests/temp_dir.h"
#include "winlib/cells.h"
#include "winlib/console.h"
#include "winlib/menu.h"
#include "winlib/windows.h"

namespace {

using namespace winlib;
using qltest::Screen;

// Tests on this fixture read the screen through its backend member.
class Windows : public qltest::HeadlessTest {};

// What closing must bring back.
struct ConsoleView {
  // Text window, cursor, attribute and every screen cell: what closing a window must leave exactly
  // as before.
  TextRect window;
  int column, row;
  std::uint8_t attr;
  std::vector<std::uint8_t> cells;
};

// Captures the live console and a copy of the full screen.
ConsoleView Capture() { return ConsoleView{TextWindow(), CursorColumn(), CursorRow(), CurrentAttr(), Screen()}; }

// Cells are compared through ChangedCells, so a failure lists the differing cells rather than two
// raw buffers.
void ExpectSame(const ConsoleView& was, const ConsoleView& now) {
  EXPECT_EQ(now.window.left, was.window.left);
  EXPECT_EQ(now.window.top, was.window.top);
  EXPECT_EQ(now.window.right, was.window.right);
  EXPECT_EQ(now.window.bottom, was.window.bottom);
  EXPECT_EQ(now.column, was.column);
  EXPECT_EQ(now.row, was.row);
  EXPECT_EQ(now.attr, was.attr);
  EXPECT_EQ(qltest::ChangedCells(was.cells, now.cells), std::vector<qltest::Cell>{});
}

// The cases cover shadows 0-11, both explode settings, a full-screen window and a 3×3 window at
// the lower right.
TEST_F(Windows, ClosingRestoresEveryCellTheTextWindowTheCursorAndTheAttribute) {
  struct Case {
    int row, column, height, width, shadow, explode;
  };
  const Case cases[] = {
      {3, 5, 10, 30, 0, 0}, {3, 5, 10, 30, 1, 0}, {3, 5, 10, 30, 2, 1}, {4, 20, 6, 9, 3, 1},
      {4, 20, 6, 9, 4, 0},  {4, 20, 6, 9, 9, 0},  {4, 20, 6, 9, 10, 0}, {4, 20, 6, 9, 11, 0},
      {1, 1, 25, 80, 0, 1}, {20, 70, 3, 3, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("window at " + std::to_string(c.row) + "," + std::to_string(c.column) + " shadow " +
                 std::to_string(c.shadow));
    // Each case restarts the machine and refills the pattern, so a cell left behind by an earlier
    // case cannot hide a fault.
    qltest::StartMachine(backend);
    qltest::FillPattern();
    MoveCursor(17, 12);
    const ConsoleView base = Capture();

    // A lower window with text and a moved cursor, and an attribute changed
    // after it opened, which closing the upper one does not bring back.
    OpenWindow({.row = 2, .column = 3, .height = 20, .width = 60, .interior_attr = 0x1F, .frame_attr = 0x1E,
        .style = FrameStyle::kDouble, .shadow_attr = 0x08, .shadow = 2});
    WriteText("lower window text");
    const ConsoleView lower = Capture();
    // lower was captured before this change, so the check after closing the upper window expects
    // 0x1F, not foreground 4.
    SetForeground(4);

    OpenWindow({.row = c.row, .column = c.column, .height = c.height, .width = c.width, .interior_attr = 0x4F,
        .frame_attr = 0x4E, .style = FrameStyle::kSingle, .shadow_attr = 0x08, .shadow = c.shadow,
        .explode = c.explode == 1});
    EXPECT_EQ(WindowCount(), 2);
    const TextRect inside = TextWindow();
    // The interior is the frame inset by one cell on each side. Row 3, column 5, 10×30 gives left
    // 6, top 4, right 33, bottom 11.
    EXPECT_EQ(inside.left, c.column + 1);
    EXPECT_EQ(inside.top, c.row + 1);
    EXPECT_EQ(inside.right, c.column + c.width - 2);
    EXPECT_EQ(inside.bottom, c.row + c.height - 2);
    EXPECT_EQ(CurrentAttr(), 0x4F);
    WriteText("upper");  // wraps and scrolls inside the interior
    // Only the 3-wide case is skipped. Its one-column interior cannot hold the word on one line.
    if (c.width > 7) {
      EXPECT_EQ(backend.Cells(c.row + 1, c.column + 1, c.column + 5), "upper");
    }

    // Windows close last-in first-out, each closing restoring exactly the state before its open.
    CloseWindow();
    ExpectSame(lower, Capture());
    CloseWindow();
    ExpectSame(base, Capture());
    EXPECT_EQ(WindowCount(), 0);
  }
}

TEST_F(Windows, TwentyWindowsStackAndUnwind) {
  qltest::FillPattern();
  const ConsoleView base = Capture();
  for (int i = 1; i <= kMaxWindows; ++i) {
    // Styles cycle through i % 17, shadows through i % 11, and every odd window explodes, so one
    // run mixes them all.
    OpenWindow({.row = i, .column = i * 2, .height = 5, .width = 20, .interior_attr = 0x10 + i, .frame_attr = 0x70,
        .style = static_cast<FrameStyle>(i % 17), .shadow_attr = 0x08, .shadow = i % 11, .explode = i % 2 == 1});
    EXPECT_EQ(WindowCount(), i);
    // Each open pushes onto the stack, and TopWindow is always the newest.
    EXPECT_EQ(TopWindow().Row, i);
  }
  for (int i = kMaxWindows; i >= 1; --i) CloseWindow();
  ExpectSame(base, Capture());
}

// Beyond the stack's 20 windows, or with none to close, the program stops
// through the run-time error path instead of writing past the stack.
TEST(WindowLimits, TooManyWindowsOrNoneToCloseIsARunTimeError) {
  // The sequences are captureless lambdas used as plain function pointers, so progress is reported
  // through a static. The -1 after the failing call must never run. The expected count shows how
  // many opens succeeded.
  static int opened;
  struct Case {
    const char* name;
    void (*main_sequence)();
    int opened;
  };
  const Case cases[] = {
      {"a 21st window",
       [] {
         qltest::StartLibrary();
         for (opened = 0; opened < kMaxWindows + 1; ++opened) {
           OpenWindow({.row = 2, .column = 3, .height = 5, .width = 10, .interior_attr = 0x1F, .frame_attr = 0x1F,
               .style = FrameStyle::kSingle});
         }
       },
       kMaxWindows},
      {"closing with none open",
       [] {
         qltest::StartLibrary();
         opened = 0;
         CloseWindow();
         opened = -1;
       },
       0},
      {"closing one too many",
       [] {
         qltest::StartLibrary();
         opened = 1;
         OpenWindow({.row = 2, .column = 3, .height = 5, .width = 10, .interior_attr = 0x1F, .frame_attr = 0x1F,
             .style = FrameStyle::kSingle});
         CloseWindow();
         CloseWindow();
         opened = -1;
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::HeadlessBackend backend;
    // The run stops with the window-stack error code, and an error address is recorded.
    EXPECT_EQ(pc::RunProgram(backend, c.main_sequence), kWindowStackError);
    EXPECT_TRUE(pc::GetErrorAddress().set);
    EXPECT_EQ(opened, c.opened);
  }
}

// A frame and shadow are drawn, but no window is pushed, and the open window's cursor and
// attribute stay in force.
TEST_F(Windows, DrawFrameDrawsWithoutPushingOrMovingTheConsole) {
  OpenWindow({.row = 5, .column = 5, .height = 10, .width = 40, .interior_attr = 0x1F, .frame_attr = 0x1F,
      .style = FrameStyle::kSingle});
  MoveCursor(4, 3);
  const ConsoleView was = Capture();
  DrawFrame({.row = 1, .column = 20, .height = 5, .width = 37, .interior_attr = 0x70, .frame_attr = 0x70,
      .style = FrameStyle::kSingle, .shadow_attr = 0x08, .shadow = 2});
  EXPECT_EQ(WindowCount(), 1);
  EXPECT_EQ(backend.Cells(1, 20, 22), "┌──");
  // The frame spans columns 20-56, so its shadow shows just past the right edge, one row down.
  EXPECT_EQ(backend.AttrAt(2, 57), 0x08);  // its shadow
  const ConsoleView now = Capture();
  EXPECT_EQ(now.window.left, was.window.left);
  EXPECT_EQ(now.column, 4);
  EXPECT_EQ(now.row, 3);
  EXPECT_EQ(now.attr, 0x1F);
}

TEST_F(Windows, WriteOnFrameSitsOnTheBorderAtSixPositions) {
  // Columns 21-51, rows 5-11; a caption of 10 characters.
  OpenWindow({.row = 5, .column = 21, .height = 7, .width = 31, .interior_attr = 0x1F, .frame_attr = 0x1E,
      .style = FrameStyle::kDouble});
  const auto frame = Screen();
  struct Case {
    int position;
    int row, column;  // where the caption starts; row 0: nowhere
  };
  // Positions 1-3 sit on the top border, row 5, and 4-6 on the bottom, row 11: left, centred,
  // right. Positions 0 and 7 change nothing.
  const Case cases[] = {{1, 5, 23}, {2, 5, 31}, {3, 5, 40}, {4, 11, 23}, {5, 11, 31}, {6, 11, 40}, {0, 0, 0}, {7, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("position " + std::to_string(c.position));
    // Each case starts from the freshly framed screen.
    RestoreRect(1, 1, 25, 80, 0, frame.data());
    WriteOnFrame(c.position, 0x4E, "0123456789");
    std::vector<qltest::Cell> caption;
    if (c.row != 0) qltest::AddRect(caption, c.row, c.column, 1, 10);
    EXPECT_EQ(qltest::ChangedCells(frame, Screen()), caption);
    if (c.row != 0) {
      EXPECT_EQ(backend.Cells(c.row, c.column, c.column + 9), "0123456789");
      EXPECT_EQ(backend.AttrAt(c.row, c.column), 0x4E);
    }
  }
  // Position 3: one border cell, then the corner.
  RestoreRect(1, 1, 25, 80, 0, frame.data());
  WriteOnFrame(3, 0x4E, "0123456789");
  EXPECT_EQ(backend.Cells(5, 49, 51), "9═╗");
}

TEST_F(Windows, CentredTextHasItsMiddleOnTheMiddleColumn) {
  struct Case {
    const char* text;
    void (*write)(const char* text);
    int row, first;  // where the text starts
  };
  const Case cases[] = {
      {"Quor", [](const char* t) { WriteCentered(2, 20, 55, t, 0x70); }, 2, 35},
      // Across the base window (80 columns) the middle is column 41: the
      // middle character of an odd text, the (n/2+1)-th of an even one.
      {"abc", [](const char* t) { WriteCenteredInWindow(1, t); }, 2, 40},
      {"abcd", [](const char* t) { WriteCenteredInWindow(1, t); }, 2, 39},
      {"Documentation File Not Found ",
       [](const char* t) {
         OpenWindow({.row = 10, .column = 20, .height = 3, .width = 40, .interior_attr = 0x4F, .frame_attr = 0x4F,
             .style = FrameStyle::kDouble, .shadow_attr = 0x07, .shadow = 1});
         WriteCenteredInWindow(1, t);
       },
       11, 26},
      {"Direction Keys to Change Location - Esc or Return to End",
       [](const char* t) {
         OpenWindow({.row = 1, .column = 1, .height = 25, .width = 80, .interior_attr = 0x0F, .frame_attr = 0x1F,
             .style = FrameStyle::kBlank});
         WriteOnFrame(5, 0x1F, t);
       },
       25, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh machine per case, so a window opened by one case cannot shift the next.
    qltest::StartMachine(backend);
    c.write(c.text);
    // Checking one blank cell on each side proves the text starts exactly at first and is not
    // longer.
    const int last = c.first + static_cast<int>(std::string(c.text).size()) - 1;
    EXPECT_EQ(backend.Cells(c.row, c.first - 1, last + 1), std::string(" ") + c.text + " ");
  }
}

// WriteInWindow counts from the frame. (1,1) is the first interior cell, row 5 column 11. Row 0
// writes on the frame itself.
TEST_F(Windows, TextInAWindowCountsFromTheFrameAndLeavesTheCursor) {
  OpenWindow({.row = 4, .column = 10, .height = 8, .width = 20, .interior_attr = 0x1F, .frame_attr = 0x70,
      .style = FrameStyle::kSingle});
  MoveCursor(3, 2);
  WriteInWindow(1, 1, "first");
  WriteInWindow(0, 2, "top");
  EXPECT_EQ(backend.Cells(5, 11, 15), "first");
  EXPECT_EQ(backend.AttrAt(5, 11), 0x1F);
  EXPECT_EQ(backend.Cells(4, 12, 14), "top");
  // Writing in a window leaves the cursor where MoveCursor put it.
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 2);
}

TEST_F(Windows, WithOnlyTheBaseWindowTextGoesWhereAFullScreenWindowPutsIt) {
  const WindowRecord& base = TopWindow();
  EXPECT_EQ(base.Row, 1);
  EXPECT_EQ(base.Column, 1);
  EXPECT_EQ(base.Height, 25);
  EXPECT_EQ(base.Width, 80);
  EXPECT_EQ(base.InteriorAttr, 0x07);

  WriteInWindow(1, 1, "in");
  WriteCenteredInWindow(2, "mid");
  WriteOnFrame(3, 0x70, "cap");
  const auto on_base = Screen();

  // Reopen the same text inside a real full-screen blank-frame window, which must give an
  // identical screen.
  qltest::StartMachine(backend);
  OpenWindow({.row = 1, .column = 1, .height = 25, .width = 80, .interior_attr = 0x07, .frame_attr = 0x07,
      .style = FrameStyle::kBlank});
  WriteInWindow(1, 1, "in");
  WriteCenteredInWindow(2, "mid");
  WriteOnFrame(3, 0x70, "cap");
  EXPECT_EQ(qltest::ChangedCells(on_base, Screen()), std::vector<qltest::Cell>{});
}

// The shape is read back through BIOS function 03h, which returns start and end lines in CX. The
// shown shape differs by adapter, and a hidden cursor reads 0x2000 on both.
TEST(WindowsCursor, HideAndShowSetTheShapeForTheAdapter) {
  struct Case {
    bool monochrome;
    std::uint16_t shown;  // start line, end line
  };
  for (Case c : {Case{false, 0x0607}, Case{true, 0x0B0C}}) {
    pc::HeadlessBackend backend({c.monochrome, false});
    qltest::StartMachine(backend);
    HideCursor();
    pc::Regs r;
    r.ax = 0x0300;
    pc::Int10(r);
    EXPECT_EQ(r.cx, 0x2000);
    // The backend's cursor changes only once the screen is presented.
    pc::PresentScreen();
    EXPECT_FALSE(backend.Cursor().visible);
    ShowCursor();
    r.ax = 0x0300;
    pc::Int10(r);
    EXPECT_EQ(r.cx, c.shown);
    pc::PresentScreen();
    EXPECT_TRUE(backend.Cursor().visible);
  }
}

TEST_F(Windows, FileExistsFindsOrdinaryFilesOnly) {
  TempDir dir;
  std::ofstream("QL.DOC") << "text";
  std::ofstream("LOCKED.DAT") << "x";
  // A read-only file still counts. Directories, dot-files and missing names do not, and wildcards
  // match ordinary files.
  chmod("LOCKED.DAT", 0444);
  std::ofstream(".hidden") << "x";
  std::filesystem::create_directory("DOCS");
  struct Case {
    const char* name;
    bool exists;
  };
  for (Case c : {Case{"QL.DOC", true}, Case{"LOCKED.DAT", true}, Case{"DOCS", false}, Case{".hidden", false},
                 Case{"MISSING.DOC", false}, Case{"*.DOC", true}, Case{"*.TXT", false}}) {
    EXPECT_EQ(FileExists(c.name), c.exists) << c.name;
  }
}

TEST(WindowsAdapter, ColourIsVgaAndMonochromeIsMono) {
  for (bool monochrome : {false, true}) {
    pc::HeadlessBackend backend({monochrome, false});
    qltest::StartMachine(backend);
    // A colour backend is reported as VGA and a monochrome one as mono.
    EXPECT_EQ(DetectAdapter(), monochrome ? kAdapterMono : kAdapterVga);
  }
}

TEST(WindowsStartUp, SetsTheLibraryStateAndJoinsTheExitChain) {
  struct Case {
    bool mouse;
    int sensitivity;
  };
  for (Case c : {Case{true, 1}, Case{false, 0}}) {
    pc::HeadlessBackend backend({false, c.mouse});
    pc::ResetMachine(backend);
    InitConsole();
    MoveCursor(5, 7);
    SetCurrentAttr(0x1E);
    // These are set to other values first, so the test shows InitWindows resets them.
    ExplodeDelay = 3500;
    MenuSideExit = true;
    MenuSideDirection = 1;
    // InitWindows takes the current cursor and attribute as the base window's. It resets the
    // explode delay and menu side settings, sets mouse sensitivity from mouse presence, and
    // installs its exit handler.
    InitWindows();

    EXPECT_TRUE(DirectOutput());
    EXPECT_EQ(pc::GetExitProc(), &WindowExitHandler);
    EXPECT_EQ(WindowCount(), 0);
    EXPECT_EQ(TopWindow().CursorX, 5);
    EXPECT_EQ(TopWindow().CursorY, 7);
    EXPECT_EQ(TopWindow().InteriorAttr, 0x1E);
    EXPECT_EQ(ExplodeDelay, 500);
    EXPECT_FALSE(MenuSideExit);
    EXPECT_EQ(MenuSideDirection, 0);
    EXPECT_EQ(MousePresent, c.mouse);
    EXPECT_EQ(MouseSensitivity, c.sensitivity);
  }
}

// On halt, the handler runs the exit procedure that was installed before it exactly once and
// passes the exit code through. It empties the window stack without restoring the screen.
TEST(WindowsExit, TheHandlerPassesOnToTheOneItFoundAndLeavesTheScreen) {
  static int earlier_ran;
  earlier_ran = 0;
  pc::HeadlessBackend backend;
  const int code = pc::RunProgram(backend, [] {
    // Installed before StartLibrary, so the windows library finds it and chains to it.
    pc::SetExitProc([] { ++earlier_ran; });
    qltest::StartLibrary();
    OpenWindow({.row = 5, .column = 5, .height = 5, .width = 20, .interior_attr = 0x4F, .frame_attr = 0x4F,
        .style = FrameStyle::kDouble});
    WriteText("still here");
    pc::Halt(3);
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(earlier_ran, 1);
  EXPECT_EQ(backend.Cells(6, 6, 15), "still here");
  EXPECT_EQ(WindowCount(), 0);
}

}  // namespace
