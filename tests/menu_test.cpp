// The pop-up menu: choosing with keys, hot letters and the mouse, the
// drawing of items and highlights, and the keys mouse gestures turn into.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/memory.h"
#include "pc/mouse.h"
#include "pc/runtime.h"
#include "tests/headless_fixture.h"
#include "winlib/cells.h"
#include "winlib/menu.h"
#include "winlib/windows.h"

namespace {

using namespace winlib;
using namespace pc::key;
using Script = std::function<void(pc::HeadlessBackend&)>;

// The menu's window: rows 5-12, columns 10-39; item k on row 5 + k, an item
// of n characters from column 25 - n / 2.
constexpr int kRow = 5, kColumn = 10, kHeight = 8, kWidth = 30;
// The menu window is drawn in kInterior. The bar, hot letters and disabled items use the other
// three attributes.
constexpr int kInterior = 0x70, kHighlight = 0x1F, kHot = 0x7E, kDisabled = 0x78;

void OpenMenuWindow() {
  OpenWindow({.row = kRow, .column = kColumn, .height = kHeight, .width = kWidth, .interior_attr = kInterior,
      .frame_attr = kInterior, .style = FrameStyle::kSingle});
}

// Five items with one character of `enabled` each, where '1' enables the item. "Save" and "Setup"
// share the hot letter S.
MenuRecord FileMenu(const char* enabled) {
  MenuRecord m;
  m.Items[1] = "Open";
  m.Items[2] = "Save";
  m.Items[3] = "Print";
  m.Items[4] = "Setup";
  m.Items[5] = "Quit";
  m.Enabled = enabled;
  m.Count = 5;
  m.HighlightAttr = kHighlight;
  m.HotAttr = kHot;
  m.DisabledAttr = kDisabled;
  m.Style = 1;
  m.HotLetters = true;
  return m;
}

// Uses the fixture's backend. Tests that run several cases call StartMachine again for each one.
class Menu : public qltest::HeadlessTest {};

TEST_F(Menu, KeysAndGesturesChooseTheRightItem) {
  struct Case {
    const char* name;
    const char* enabled;
    int current, resume;
    bool side_exit, hot_letters;
    Script script;
    // `chosen` is what RunMenu leaves in Current, 0 when the menu is left. `resume_after` is what
    // it leaves in Resume: a hot letter sets Resume to its item, a side exit sets it to the item
    // left, and Enter, Esc and a right click keep it. `direction` is MenuSideDirection: +1 for
    // Right, -1 for Left.
    int chosen, resume_after, direction;
  };
  const Case cases[] = {
      {"Enter on the first enabled item", "11011", 0, 0, false, true, [](auto& b) { b.Key(kEnter); }, 1, 0, 0},
      {"Down steps over a disabled item", "11011", 0, 0, false, true,
       [](auto& b) { b.Keys({kDown, kDown, kEnter}); }, 4, 0, 0},
      {"Up from the first wraps to the last", "11011", 0, 0, false, true, [](auto& b) { b.Keys({kUp, kEnter}); },
       5, 0, 0},
      {"Down from the last wraps to the first", "11011", 5, 0, false, true,
       [](auto& b) { b.Keys({kDown, kEnter}); }, 1, 0, 0},
      {"Up wraps and steps over a disabled last item", "11110", 1, 0, false, true,
       [](auto& b) { b.Keys({kUp, kEnter}); }, 4, 0, 0},
      {"Home steps down over disabled items", "01110", 4, 0, false, true,
       [](auto& b) { b.Keys({kHome, kEnter}); }, 2, 0, 0},
      {"End steps up over disabled items", "01110", 2, 0, false, true, [](auto& b) { b.Keys({kEnd, kEnter}); },
       4, 0, 0},
      {"Current 0 starts on Resume", "11011", 0, 2, false, true, [](auto& b) { b.Key(kEnter); }, 2, 2, 0},
      {"a disabled start item moves on to the next", "11011", 3, 0, false, true, [](auto& b) { b.Key(kEnter); },
       4, 0, 0},
      {"a hot letter chooses the last of several, in either case", "11011", 0, 0, false, true,
       [](auto& b) { b.Type("s"); }, 4, 4, 0},
      {"an upper-case hot letter", "11011", 0, 0, false, true, [](auto& b) { b.Type("Q"); }, 5, 5, 0},
      {"a disabled item ignores its letter", "11011", 0, 0, false, true,
       [](auto& b) { b.Type("p").Key(kEnter); }, 1, 0, 0},
      {"without hot letters letters do nothing", "11011", 0, 0, false, false,
       [](auto& b) { b.Type("sq").Key(kEnter); }, 1, 0, 0},
      {"other keys are ignored", "11011", 0, 0, false, true,
       [](auto& b) { b.Type("x").Keys({kF1, kPgDn, kEnter}); }, 1, 0, 0},
      {"Esc gives 0 and keeps Resume", "11011", 4, 2, false, true, [](auto& b) { b.Key(kEsc); }, 0, 2, 0},
      {"Left and Right do nothing without a side exit", "11011", 2, 0, false, true,
       [](auto& b) { b.Keys({kRight, kLeft, kEnter}); }, 2, 0, 0},
      {"Right leaves sideways", "11011", 2, 0, true, true, [](auto& b) { b.Key(kRight); }, 0, 2, 1},
      {"Left leaves sideways", "11011", 4, 1, true, true, [](auto& b) { b.Key(kLeft); }, 0, 4, -1},
      {"the pointer two rows down, then a left click", "11011", 0, 0, false, true,
       [](auto& b) { b.Mouse(14, 40).Click(14, 40, 1); }, 2, 0, 0},
      {"a right click leaves", "11011", 3, 2, false, true, [](auto& b) { b.Click(12, 40, 2); }, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qltest::StartMachine(backend);
    OpenMenuWindow();
    // MenuSideExit is a global, so it is set for each case; otherwise an earlier case's value
    // would carry over.
    MenuSideExit = c.side_exit;
    MenuRecord m = FileMenu(c.enabled);
    m.Current = static_cast<std::int16_t>(c.current);
    m.Resume = static_cast<std::int16_t>(c.resume);
    m.HotLetters = c.hot_letters;
    c.script(backend);

    // For example, "Down steps over a disabled item" with enabled "11011" starts on item 1. Down
    // goes to 2, the next Down skips item 3 to reach 4, and Enter chooses 4.
    RunMenu(m);
    EXPECT_EQ(m.Current, c.chosen);
    EXPECT_EQ(m.Resume, c.resume_after);
    EXPECT_EQ(MenuSideDirection, c.direction);
    EXPECT_TRUE(backend.ScriptEmpty()) << "the menu ended before its last input";
  }
}

TEST_F(Menu, WithNoUsableItemItReturnsAtOnceAndDrawsNothing) {
  OpenMenuWindow();
  const auto before = qltest::Screen();
  MenuRecord m = FileMenu("11000");
  m.Current = 3;
  m.Resume = 2;
  RunMenu(m);  // an empty script: any wait would fail here
  EXPECT_EQ(m.Current, 0);
  EXPECT_EQ(m.Resume, 0);
  // Comparing the screen before and after shows that no cell was drawn.
  EXPECT_EQ(qltest::ChangedCells(before, qltest::Screen()), std::vector<qltest::Cell>{});
}

TEST_F(Menu, ItemsAreCentredWithHotLettersAndDisabledOnesGreyed) {
  OpenMenuWindow();
  MenuRecord m = FileMenu("11011");
  backend.Key(kEnter);
  // Item n of k characters stands on row 5 + k, from column 25 - n / 2. Its first letter is the
  // hot letter.
  RunMenu(m);
  // "Save", 4 characters, from column 23 on row 7.
  EXPECT_EQ(backend.Cells(7, 22, 27), " Save ");
  EXPECT_EQ(backend.AttrAt(7, 23), kHot);
  EXPECT_EQ(backend.AttrAt(7, 24), kInterior);
  // "Print" is disabled: all of it in the disabled colours, no hot letter.
  EXPECT_EQ(backend.Cells(8, 23, 27), "Print");
  for (int col = 23; col <= 27; ++col) EXPECT_EQ(backend.AttrAt(8, col), kDisabled);
  // The bar of style 1 stays on the chosen first item: the whole interior row.
  for (int col = 11; col <= 38; ++col) EXPECT_EQ(backend.AttrAt(6, col), kHighlight) << col;
  EXPECT_EQ(backend.AttrAt(6, 10), kInterior);
  EXPECT_EQ(backend.AttrAt(6, 39), kInterior);
}

// The columns of row `row` whose attribute is `attr`.
std::vector<int> ColumnsIn(const pc::HeadlessBackend& backend, int row, int attr) {
  std::vector<int> columns;
  for (int col = 1; col <= 80; ++col)
    if (backend.AttrAt(row, col) == attr) columns.push_back(col);
  return columns;
}

std::vector<int> Range(int from, int to) {
  std::vector<int> r;
  for (int i = from; i <= to; ++i) r.push_back(i);
  return r;
}

TEST_F(Menu, EachStyleShowsItsHighlight) {
  // "Configure", 9 characters, from column 21 on row 6.
  struct Case {
    // Style 1 bars the whole interior row, columns 11 to 38. Style 2 bars one cell on each side of
    // the text, columns 20 to 30. Style 3 marks two cells before the text with an arrow. Styles 0
    // and 4 draw no bar.
    int style;
    std::vector<int> highlighted;
  };
  const Case cases[] = {{1, Range(11, 38)}, {2, Range(20, 30)}, {3, Range(19, 20)}, {0, {}}, {4, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("style " + std::to_string(c.style));
    qltest::StartMachine(backend);
    OpenMenuWindow();
    MenuRecord m;
    m.Items[1] = "Configure";
    m.Enabled = "1";
    m.Count = 1;
    m.HighlightAttr = kHighlight;
    m.Style = static_cast<std::int16_t>(c.style);
    backend.Key(kEnter);
    RunMenu(m);
    EXPECT_EQ(ColumnsIn(backend, 6, kHighlight), c.highlighted);
    EXPECT_EQ(backend.Cells(6, 21, 29), "Configure");
    // Under style 3 the two marked cells hold the arrow characters, not blanks.
    if (c.style == 3) {
      EXPECT_EQ(backend.Cells(6, 19, 20), "═►");
    }
  }
}

TEST_F(Menu, MovingOnPutsTheOldItemBack) {
  for (int style : {1, 2, 3}) {
    SCOPED_TRACE("style " + std::to_string(style));
    qltest::StartMachine(backend);
    OpenMenuWindow();
    MenuRecord m = FileMenu("11011");
    m.Style = static_cast<std::int16_t>(style);
    backend.Keys({kDown, kEnter});
    RunMenu(m);
    EXPECT_EQ(m.Current, 2);
    // Row 6 holds "Open" from column 23 again, no bar, its hot letter kept.
    EXPECT_EQ(backend.Cells(6, 21, 26), "  Open");
    EXPECT_EQ(ColumnsIn(backend, 6, kHighlight), std::vector<int>{});
    EXPECT_EQ(backend.AttrAt(6, 23), kHot);
    EXPECT_EQ(backend.AttrAt(6, 21), kInterior);
  }
}

// Items are numbered 1 to 10. Storing item 11 ends the run with exit code 201 instead of
// returning.
TEST(MenuItemsLimits, AnItemNumberOutsideOneToTenIsARangeError) {
  pc::HeadlessBackend backend;
  const int code = pc::RunProgram(backend, [] {
    qltest::StartLibrary();
    MenuRecord m;
    m.Items[11] = "Eleven";
  });
  EXPECT_EQ(code, 201);
}

TEST(ReadMenuKeyTest, MouseGesturesBecomeKeys) {
  struct Case {
    const char* name;
    bool mouse;
    int sensitivity;
    Script script;
    // `key` is the plain key code, or 0 when `extended` holds a scan code: 80 Down, 72 Up, 77
    // Right, 75 Left, 59 F1. `pause` is how far the backend clock moves during the read.
    int key, extended;
    std::uint64_t pause;
  };
  // The pointer starts on cell (12, 40); each read parks it there.
  const Case cases[] = {
      {"left click", true, 1, [](auto& b) { b.Click(12, 40, 1); }, 13, 0, 200},
      {"right click", true, 1, [](auto& b) { b.Click(12, 40, 2); }, 27, 0, 200},
      {"both buttons give nothing", true, 1, [](auto& b) { b.Mouse(12, 40, 3).Type("x"); }, 'x', 0, 0},
      {"one row down gives nothing", true, 1, [](auto& b) { b.Mouse(13, 40).Type("x"); }, 'x', 0, 0},
      {"one row up gives nothing", true, 1, [](auto& b) { b.Mouse(11, 40).Type("x"); }, 'x', 0, 0},
      {"two rows down", true, 1, [](auto& b) { b.Mouse(14, 40); }, 0, 80, 0},
      {"two rows up", true, 1, [](auto& b) { b.Mouse(10, 40); }, 0, 72, 0},
      {"one column right gives nothing", true, 1, [](auto& b) { b.Mouse(12, 41).Type("x"); }, 'x', 0, 0},
      {"two columns right", true, 1, [](auto& b) { b.Mouse(12, 42); }, 0, 77, 0},
      {"two columns left", true, 1, [](auto& b) { b.Mouse(12, 38); }, 0, 75, 0},
      {"up and down win over sideways", true, 1, [](auto& b) { b.Mouse(14, 45); }, 0, 80, 0},
      {"a click and a move together", true, 1, [](auto& b) { b.Click(15, 40, 1); }, 13, 80, 200},
      {"the wheel down", true, 1, [](auto& b) { b.Wheel(1); }, 0, 80, 0},
      {"the wheel up", true, 1, [](auto& b) { b.Wheel(-1); }, 0, 72, 0},
      {"sideways beyond a sensitivity of 3", true, 3, [](auto& b) { b.Mouse(12, 43).Mouse(12, 44); }, 0, 77, 0},
      {"an extended key", true, 1, [](auto& b) { b.Key(kF1); }, 0, 59, 0},
      {"Enter from the keyboard needs no pause", true, 1, [](auto& b) { b.Key(kEnter); }, 13, 0, 0},
      {"without a mouse the keyboard alone", false, 1, [](auto& b) { b.Mouse(14, 40).Type("a"); }, 'a', 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::HeadlessBackend backend({false, c.mouse});
    qltest::StartMachine(backend);
    MouseSensitivity = static_cast<std::int16_t>(c.sensitivity);
    c.script(backend);
    const std::uint64_t start = backend.Clock();
    // 0xFF in both outputs shows that ReadMenuKey wrote each of them.
    std::uint8_t key = 0xFF, extended = 0xFF;
    ReadMenuKey(key, extended);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(extended, c.extended);
    // Only the cases with a mouse click advance the clock, by 200; keys and pointer moves take no
    // time.
    EXPECT_EQ(backend.Clock() - start, c.pause);
    EXPECT_TRUE(backend.ScriptEmpty());
  }
}

TEST(MouseDriver, DetectedOnlyWhenTheVectorLeadsToADriver) {
  struct Case {
    const char* name;
    bool installed;
    void (*tamper)();
    bool detected;
  };
  const Case cases[] = {
      {"installed", true, [] {}, true},
      {"no mouse", false, [] {}, false},
      {"a zero vector", true,
       [] {
         // Clears both words of the far pointer, offset then segment, so the vector is zero.
         pc::PokeWord(0, pc::kMouseVectorOffset, 0);
         pc::PokeWord(0, pc::kMouseVectorOffset + 2, 0);
       },
       false},
      {"a vector to a bare IRET", true,
       [] {
         // Writes 0xCF, an IRET opcode, at the segment:offset the vector holds: segment in the
         // word at +2, offset at +0.
         pc::PokeByte(pc::PeekWord(0, pc::kMouseVectorOffset + 2), pc::PeekWord(0, pc::kMouseVectorOffset), 0xCF);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::HeadlessBackend backend({false, c.installed});
    pc::ResetMachine(backend);
    c.tamper();
    EXPECT_EQ(DetectMouse(), c.detected);
  }
}

TEST(MouseDriver, PositionsAreCellsCountedFromZero) {
  pc::HeadlessBackend backend;
  qltest::StartMachine(backend);
  SetMousePos(5, 7);
  int buttons = -1, row = -1, column = -1;
  // Positions count from 0 on both sides, so SetMousePos(5, 7) reads back as row 5, column 7.
  ReadMouse(buttons, row, column);
  EXPECT_EQ(buttons, 0);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(column, 7);
  // The pointer moves two rows down and three columns right from (12, 40).
  backend.Mouse(14, 43, 1);
  // Lets the queued pointer event arrive before the driver is read. The move of 2 rows and 3
  // columns is applied to the set position: 5 + 2 = 7 and 7 + 3 = 10.
  pc::WaitForInput();
  ReadMouse(buttons, row, column);
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(row, 7);
  EXPECT_EQ(column, 10);
}

}  // namespace
