// The scrolling pick list, driven by scripted keys and the mouse and judged
// by the picture it leaves in a full-screen window (23 interior rows).
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/counted_string.h"
#include "pc/headless.h"
#include "pc/runtime.h"
#include "tests/headless_fixture.h"
#include "winlib/cells.h"
#include "winlib/console.h"
#include "winlib/picklist.h"
#include "winlib/windows.h"

namespace {

using namespace pc::key;

// Runs the pick list inside a headless program and checks both the line it returns and the window
// it leaves behind. Each test fills a ListRun, hands it to ListProgram through g_run, and scripts
// keys, clicks or wheel steps on the backend. Read then turns the window's rows into a Picture:
// the first and last line shown, the rows used and the bar's row. RunCases drives table cases
// whose keys are always followed by Enter. The hook tests set the key and bar hooks in ListHooks
// and share g_target and g_bars with them.
constexpr int kInterior = 0x0F;
// Read finds the bar's row by this attribute in column 3, the first text column.
constexpr int kBar = 0x70;

// What one run of the list is given and gives back.
struct ListRun {
  // Entry k goes into table slot k+1, so line numbers count from 1.
  std::vector<pc::CountedString<255>> lines;
  std::uint16_t count = 0;
  std::uint16_t first = 1;
  // Height includes the frame: 25 gives 23 interior rows, on screen rows 2 to 24.
  int window_height = 25;
  winlib::ListHooks hooks;
  // Stays 0xFFFF when RunPickList never returns, as when the script runs dry while the list waits.
  std::uint16_t result = 0xFFFF;
};
// ListProgram takes no arguments, so RunList points this at the current run while the program runs
// and clears it afterwards.
ListRun* g_run = nullptr;

void ListProgram() {
  qltest::StartLibrary();
  // Placed at row 1, column 1, interior row r is screen row r+1, and the tests expect text from
  // column 3.
  winlib::OpenWindow({.row = 1, .column = 1, .height = g_run->window_height, .width = 80, .interior_attr = kInterior,
      .frame_attr = winlib::MakeAttr(15, 1), .style = winlib::FrameStyle::kBlank});
  winlib::LineTable table{};
  // Slot 0 is left default; the lines go in from slot 1.
  for (std::size_t k = 0; k < g_run->lines.size(); ++k) table[k + 1] = winlib::RefOf(g_run->lines[k]);
  g_run->result = winlib::RunPickList(table, g_run->count, g_run->first, kBar, g_run->hooks);
}

std::string LineName(int k) {
  char text[16];
  std::snprintf(text, sizeof text, "Line %03d", k);
  return text;
}

ListRun MakeList(int count, int first = 1) {
  ListRun run;
  for (int k = 1; k <= count; ++k) run.lines.emplace_back(LineName(k));
  run.count = static_cast<std::uint16_t>(count);
  run.first = static_cast<std::uint16_t>(first);
  return run;
}

// An exception from RunProgram passes through to the caller and skips the reset of g_run.
int RunList(pc::HeadlessBackend& backend, ListRun& run) {
  g_run = &run;
  const int code = pc::RunProgram(backend, ListProgram);
  g_run = nullptr;
  return code;
}

// The picture in the window: the first and last line shown, the interior
// rows in use, and the row whose text carries the bar's colours.
struct Picture {
  int first = 0, last = 0, rows = 0, bar_row = 0;
  bool operator==(const Picture&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Picture& p) {
  return out << "{lines " << p.first << ".." << p.last << " in " << p.rows << " rows, bar on row " << p.bar_row
             << "}";
}

Picture Read(const pc::HeadlessBackend& screen, int interior_rows = 23) {
  Picture p;
  int expected_next = 0;
  for (int r = 1; r <= interior_rows; ++r) {
    const std::string row = screen.Row(r + 1);
    int k = 0;
    // Skipping two characters passes the frame column and the blank first interior column.
    if (std::sscanf(row.c_str() + 2, "Line %d", &k) == 1) {
      if (p.first == 0) p.first = k;
      EXPECT_TRUE(expected_next == 0 || k == expected_next) << "row " << r << " shows line " << k;
      // rows still equal to r-1 means every row above this one held a line.
      EXPECT_EQ(p.rows, r - 1) << "a blank row above row " << r;
      expected_next = k + 1;
      p.last = k;
      p.rows = r;
    } else {
      EXPECT_EQ(row.find_first_not_of(' '), std::string::npos) << "row " << r << ": " << row;
    }
    // The bar is recognised by the attribute of column 3 alone.
    if (screen.AttrAt(r + 1, 3) == kBar) {
      EXPECT_EQ(p.bar_row, 0) << "two bars";
      p.bar_row = r;
    }
  }
  return p;
}

// picture is compared whole with Read's result, and selected with what RunPickList returns.
struct KeyCase {
  const char* what;
  int count;
  int first;
  std::vector<std::uint16_t> keys;  // Enter follows
  Picture picture;
  int selected;
};

void RunCases(const std::vector<KeyCase>& cases, const winlib::ListHooks& hooks = {}) {
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    ListRun run = MakeList(c.count, c.first);
    run.hooks = hooks;
    pc::HeadlessBackend backend;
    for (std::uint16_t k : c.keys) backend.Key(k);
    backend.Key(kEnter);
    EXPECT_EQ(RunList(backend, run), 0);
    EXPECT_EQ(run.result, c.selected);
    EXPECT_EQ(Read(backend), c.picture);
    // Every scripted key, Enter included, must have been read, so the list did not end early.
    EXPECT_TRUE(backend.ScriptEmpty());
  }
}

TEST(PickList, HundredLinesInTwentyThreeRows) {
  const auto pgdn = [](int n) { return std::vector<std::uint16_t>(static_cast<std::size_t>(n), kPgDn); };
  std::vector<KeyCase> cases = {
      {"start", 100, 1, {}, {1, 23, 23, 1}, 1},
      {"Down from the top row scrolls the bar to the bottom row", 100, 1, {kDown}, {2, 24, 23, 23}, 24},
      {"Down on the bottom row scrolls one line", 100, 1, {kDown, kDown}, {3, 25, 23, 23}, 25},
      {"Up from the bottom row scrolls back to the top row", 100, 1, {kDown, kUp}, {1, 23, 23, 1}, 1},
      {"Up on line 1 does nothing", 100, 1, {kUp}, {1, 23, 23, 1}, 1},
      {"Home on line 1 does nothing", 100, 1, {kHome}, {1, 23, 23, 1}, 1},
      {"PgUp on line 1 does nothing", 100, 1, {kPgUp}, {1, 23, 23, 1}, 1},
      {"PgDn once", 100, 1, pgdn(1), {24, 46, 23, 23}, 46},
      {"PgDn twice", 100, 1, pgdn(2), {47, 69, 23, 23}, 69},
      {"PgDn three times", 100, 1, pgdn(3), {70, 92, 23, 23}, 92},
      {"PgDn four times: the short last page", 100, 1, pgdn(4), {93, 100, 8, 8}, 100},
      {"a fifth PgDn does nothing", 100, 1, pgdn(5), {93, 100, 8, 8}, 100},
      {"PgUp from the short last page", 100, 1, {kPgDn, kPgDn, kPgDn, kPgDn, kPgUp}, {70, 92, 23, 1}, 70},
      {"Up on the short last page scrolls the view", 100, 1, {kPgDn, kPgDn, kPgDn, kPgDn, kUp}, {92, 100, 9, 1}, 92},
      {"End", 100, 1, {kEnd}, {78, 100, 23, 23}, 100},
      {"Down on the last line does nothing", 100, 1, {kEnd, kDown}, {78, 100, 23, 23}, 100},
      {"End then Home", 100, 1, {kEnd, kHome}, {1, 23, 23, 1}, 1},
      {"PgDn from the middle of the last full page", 100, 78, {kPgDn}, {78, 100, 23, 23}, 100},
      {"Left and Right do nothing", 100, 1, {kDown, kLeft, kRight}, {2, 24, 23, 23}, 24},
      // The start keeps the bar on the selected line, and the page full.
      {"first inside the list", 100, 50, {}, {50, 72, 23, 1}, 50},
      {"first on the last full page", 100, 78, {}, {78, 100, 23, 1}, 78},
      {"first beyond the last full page", 100, 99, {}, {78, 100, 23, 22}, 99},
      {"from row 22 Down only moves the bar", 100, 99, {kDown}, {78, 100, 23, 23}, 100},
      {"first = 0 means line 1", 100, 0, {}, {1, 23, 23, 1}, 1},
      {"first above count means line 1", 100, 101, {}, {1, 23, 23, 1}, 1},
  };
  RunCases(cases);
}

TEST(PickList, ListsThatFitTheWindow) {
  std::vector<KeyCase> cases = {
      {"one line: Enter returns it", 1, 1, {}, {1, 1, 1, 1}, 1},
      {"one line: no key moves", 1, 1, {kDown, kPgDn, kEnd, kUp, kPgUp, kHome}, {1, 1, 1, 1}, 1},
      {"ten lines", 10, 1, {}, {1, 10, 10, 1}, 1},
      {"Down goes to the last line", 10, 1, {kDown}, {1, 10, 10, 10}, 10},
      {"Up goes to line 1", 10, 1, {kDown, kUp}, {1, 10, 10, 1}, 1},
      {"PgDn goes to the last line", 10, 1, {kPgDn}, {1, 10, 10, 10}, 10},
      {"PgUp goes to line 1", 10, 5, {kPgUp}, {1, 10, 10, 1}, 1},
      {"End", 10, 1, {kEnd}, {1, 10, 10, 10}, 10},
      {"Home", 10, 1, {kEnd, kHome}, {1, 10, 10, 1}, 1},
      {"a first line other than 1 keeps the whole list in view", 10, 4, {}, {1, 10, 10, 4}, 4},
      {"and Home and End then move only the bar", 10, 4, {kHome, kEnd}, {1, 10, 10, 10}, 10},
      {"23 lines exactly", 23, 1, {kDown}, {1, 23, 23, 23}, 23},
      {"24 lines scroll", 24, 1, {kDown}, {2, 24, 23, 23}, 24},
  };
  RunCases(cases);
}

TEST(PickList, EnterLeavesTheTextInTheBarAndEscReturnsZero) {
  for (bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "Esc" : "Enter");
    ListRun run = MakeList(100);
    pc::HeadlessBackend backend;
    backend.Keys({kPgDn, kDown, esc ? kEsc : kEnter});
    RunList(backend, run);
    EXPECT_EQ(run.result, esc ? 0 : 47);
    // Line 47 is on the bottom row, interior row 23 = screen row 24.
    EXPECT_EQ(backend.Cells(24, 3, 10), "Line 047");
    // After Enter the bar's colours stay only on the eight text cells, columns 3 to 10; after Esc
    // the whole row takes the interior attribute again.
    for (int column = 2; column <= 79; ++column) {
      const bool text = column >= 3 && column <= 10;
      EXPECT_EQ(backend.AttrAt(24, column), !esc && text ? kBar : kInterior) << "column " << column;
    }
    EXPECT_EQ(backend.AttrAt(24, 1), 0x1F);  // the frame is untouched
    EXPECT_EQ(backend.AttrAt(24, 80), 0x1F);
  }
}

TEST(PickList, TheBarCoversTheInteriorWidthWhileTheListWaits) {
  ListRun run = MakeList(30);
  pc::HeadlessBackend backend;
  backend.Keys({kDown});
  // The script runs dry while the list waits: the screen is what the user
  // sees then, the bar on line 24 in the bottom row.
  EXPECT_THROW(RunList(backend, run), pc::HeadlessInputExhausted);
  // While the list waits, the bar spans interior columns 2 to 79, wider than the text it marks.
  for (int column = 2; column <= 79; ++column) EXPECT_EQ(backend.AttrAt(24, column), kBar) << "column " << column;
  EXPECT_EQ(backend.AttrAt(24, 1), 0x1F);
  EXPECT_EQ(backend.AttrAt(23, 2), kInterior);
  EXPECT_EQ(backend.Cells(24, 3, 10), "Line 024");
}

TEST(PickList, MouseMovesAndEnds) {
  struct MouseCase {
    const char* what;
    int row, column, buttons;
    int selected;
  };
  // The pointer rests on row 12, column 40 when the list parks it; a move
  // counts from there.
  for (const MouseCase& c : std::vector<MouseCase>{
           {"two rows down with the left button: Down, then Enter", 14, 40, 1, 24},
           {"two rows down with the right button: Down, then Esc", 14, 40, 2, 0},
           {"a left click without a move", 12, 40, 1, 1},
           {"one row is no move; the right button ends", 13, 40, 2, 0},
       }) {
    SCOPED_TRACE(c.what);
    ListRun run = MakeList(100);
    pc::HeadlessBackend backend;
    // The expected results show that a move of more than one row from the parked row 12 counts as
    // Down, and the button then ends the list: left as Enter, right as Esc.
    backend.Click(c.row, c.column, c.buttons);
    RunList(backend, run);
    EXPECT_EQ(run.result, c.selected);
    EXPECT_EQ(backend.Row(2).substr(2, 8), c.row - 12 > 1 ? "Line 002" : "Line 001");
  }
}

TEST(PickList, WheelScrollsLikeTheKeys) {
  ListRun run = MakeList(100);
  pc::HeadlessBackend backend;
  backend.Wheel(1).Wheel(1).Wheel(-1).Key(kEnter);
  RunList(backend, run);
  EXPECT_EQ(run.result, 2);
  EXPECT_EQ(Read(backend), (Picture{2, 24, 23, 1}));
}

TEST(PickList, LongLinesStopAtTheFrame) {
  ListRun run;
  run.lines.emplace_back(std::string(76, 'x'));  // the most a full-screen interior shows
  run.lines.emplace_back(std::string(90, 'y'));
  run.count = 2;
  // Height 5 leaves three interior rows, screen rows 2 to 4.
  run.window_height = 5;
  pc::HeadlessBackend backend;
  backend.Keys({kDown, kEnter});
  RunList(backend, run);
  // Row 2 holds the 76 x's in columns 3 to 78. The 90-character line on row 3 is cut after 77
  // characters, at column 79, so column 80 stays blank for the frame.
  EXPECT_EQ(backend.Row(2), " " + std::string(1, ' ') + std::string(76, 'x') + "  ");
  EXPECT_EQ(backend.Row(3), "  " + std::string(77, 'y') + " ");
}

// A hook of the list's owner: 'g' sends the bar to g_target, 't' is taken
// and does nothing, 'x' ends the list; every other key is the list's.
std::uint16_t g_target = 0;
std::vector<std::pair<std::uint16_t, int>> g_bars;  // (line, screen row) each time the bar was shown

// The second and third arguments are ignored; keys other than g, t and x return a default
// ListKeyAnswer.
winlib::ListKeyAnswer TestKeyHook(std::uint8_t key, std::uint8_t, std::uint16_t) {
  winlib::ListKeyAnswer answer;
  if (key == 'g') {
    answer.kind = winlib::ListKeyAnswer::kGoTo;
    answer.line = g_target;
  } else if (key == 't') {
    answer.kind = winlib::ListKeyAnswer::kTaken;
  } else if (key == 'x') {
    answer.kind = winlib::ListKeyAnswer::kLeave;
  }
  return answer;
}

TEST(PickList, AKeyHookMovesTheBarAPageAtATime) {
  struct HookCase {
    const char* what;
    int first;
    std::uint16_t target;
    std::vector<std::uint16_t> keys;  // Enter follows
    Picture picture;
    int selected;
  };
  const std::uint16_t g = 'g', t = 't', x = 'x';
  for (const HookCase& c : std::vector<HookCase>{
           {"a line on the page only moves the bar", 1, 10, {g}, {1, 23, 23, 10}, 10},
           {"a line further on: the page PgDn would reach", 1, 60, {g}, {47, 69, 23, 14}, 60},
           {"on the last page, short as PgDn leaves it", 1, 95, {g}, {93, 100, 8, 3}, 95},
           {"a line before the page: the page PgUp would reach", 50, 10, {g}, {4, 26, 23, 7}, 10},
           {"no page starts before line 1", 50, 2, {g}, {1, 23, 23, 2}, 2},
           {"the list's keys go on from there", 1, 95, {g, kUp, kPgUp}, {69, 91, 23, 1}, 69},
           {"a line outside the list is no move", 1, 101, {g}, {1, 23, 23, 1}, 1},
           {"a key the hook takes moves nothing", 1, 0, {kDown, t}, {2, 24, 23, 23}, 24},
           {"keys the hook passes on act as always", 1, 0, {kDown, kPgDn}, {25, 47, 23, 23}, 47},
           {"the hook ends the list as Esc does", 1, 0, {kDown, x}, {2, 24, 23, 0}, 0},
       }) {
    SCOPED_TRACE(c.what);
    ListRun run = MakeList(100, c.first);
    run.hooks.key = TestKeyHook;
    g_target = c.target;
    pc::HeadlessBackend backend;
    for (std::uint16_t k : c.keys) backend.Key(k);
    // A case the hook ends through x gets no Enter, which would be left unread and fail
    // ScriptEmpty.
    if (c.selected != 0) backend.Key(kEnter);
    EXPECT_EQ(RunList(backend, run), 0);
    EXPECT_EQ(run.result, c.selected);
    EXPECT_EQ(Read(backend), c.picture);
    EXPECT_TRUE(backend.ScriptEmpty());
  }
}

TEST(PickList, TheBarHookSeesEveryBarBeforeAKeyIsRead) {
  ListRun run = MakeList(100);
  // Records each line and screen row the bar is shown on, and marks cells from column 3 with 0x0E
  // over the bar.
  run.hooks.bar_shown = [](std::uint16_t line, int row) {
    g_bars.emplace_back(line, row);
    // What it marks stays until the bar moves.
    winlib::SetCellAttrs(row, 3, 1, 4, 0x0E);
  };
  g_bars.clear();
  pc::HeadlessBackend backend;
  backend.Keys({kDown, kPgDn});
  EXPECT_THROW(RunList(backend, run), pc::HeadlessInputExhausted);
  const std::vector<std::pair<std::uint16_t, int>> expected = {{1, 2}, {24, 24}, {47, 24}};
  EXPECT_EQ(g_bars, expected);
  // The last mark is still there when the script runs dry: column 3 carries it, while column 7
  // keeps the bar.
  EXPECT_EQ(backend.AttrAt(24, 3), 0x0E);
  EXPECT_EQ(backend.AttrAt(24, 7), kBar);
  EXPECT_EQ(backend.AttrAt(2, 3), kInterior);  // the first mark went with the bar
}

TEST(PickList, EmptyListWaitsForEnterOrEsc) {
  // With count 0 the movement keys are read and ignored, both endings return 0, and the top
  // interior row stays blank.
  for (std::uint16_t end : {kEnter, kEsc}) {
    ListRun run = MakeList(0);
    pc::HeadlessBackend backend;
    backend.Keys({kDown, kEnd, kHome, end});
    RunList(backend, run);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(backend.Row(2), std::string(80, ' '));
  }
}

}  // namespace
