// qlsetup from start to end, headless: the start-up screen, the main menu
// driven by keys, hot letters and the mouse, saving, quitting and breaking.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "pc/headless.h"
#include "pc/machine.h"
#include "pc/runtime.h"
#include "setup/main_menu.h"
#include "setup/program.h"
#include "setup/settings.h"
#include "tests/setup_files.h"
#include "tests/temp_dir.h"
#include "winlib/cells.h"
#include "winlib/console.h"

namespace {

using namespace setup_test;
using pc::HeadlessBackend;
namespace key = pc::key;

// The file name the program reads and saves in the scratch directory.
constexpr char kFile[] = "QL3.DAT";

// Runs qlsetup in a scratch directory that already holds OddRecord as its
// QL3.DAT, so that any save shows.
class SetupProgram : public ::testing::Test {
 protected:
  // Runs once before each TEST_F body. Tests that run several cases rewrite the file themselves.
  void SetUp() override { WriteBytes(kFile, Image(OddRecord())); }
  // Returns the program's exit code, which Esc, Quit and a break each check.
  int Run(HeadlessBackend& backend) { return pc::RunProgram(backend, setup::SetupProgram); }
  // Runs until the script is used up and the program waits again.
  void RunToWait(HeadlessBackend& backend) { EXPECT_THROW(Run(backend), pc::HeadlessInputExhausted); }
  // True only if the file now holds OddRecordSaved, meaning a save happened.
  bool Saved() { return ReadBytes(kFile) == OddRecordSaved(); }
  TempDir dir_;
};

// Screen cells counted from 1, inclusive. These are the title box and the main menu window, the
// only parts not covered by desktop fill.
bool InTitleBox(int row, int column) { return row >= 1 && row <= 5 && column >= 20 && column <= 56; }
bool InMainMenu(int row, int column) { return row >= 8 && row <= 15 && column >= 3 && column <= 34; }

TEST_F(SetupProgram, ShowsTheDesktopTitleBoxAndMainMenu) {
  HeadlessBackend backend;
  RunToWait(backend);

  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      // Every other cell is the fill character 0xB0 in 0x1F.
      if (InTitleBox(row, column) || InMainMenu(row, column)) continue;
      ASSERT_EQ(backend.CharAt(row, column), 0xB0) << row << "," << column;
      ASSERT_EQ(backend.AttrAt(row, column), 0x1F) << row << "," << column;
    }

  const char* const title[] = {
      "┌───────────────────────────────────┐",
      "│          Quorlan 3.10             │",
      "│   Setup Program Version 1.01      │",
      "│ Colors, Data Path, System Info    │",
      "└───────────────────────────────────┘",
  };
  for (int row = 1; row <= 5; ++row) EXPECT_EQ(backend.Cells(row, 20, 56), title[row - 1]);
  const char* const menu[] = {
      "┌──────────────────────────────┐",
      "│   Choose Colors              │",
      "│   Setup File Directory       │",
      "│   Display System Info        │",
      "│   Save Setup Info            │",
      "│   Quit To DOS                │",
      "│                              │",
      "└──────────────────────────────┘",
  };
  for (int row = 8; row <= 15; ++row) EXPECT_EQ(backend.Cells(row, 3, 34), menu[row - 8]);

  // The title box is all 0x70. The bar over entry 1 covers row 9 from column 4 to column 33, and
  // the frame at column 3 keeps 0x70. On rows 10 to 13 the hot letter at column 7 is 0x7E and the
  // letter after it is plain 0x70.
  for (int row = 1; row <= 5; ++row)
    for (int column = 20; column <= 56; ++column) ASSERT_EQ(backend.AttrAt(row, column), 0x70);
  // The bar over the first entry; the other entries' hot letters.
  for (int column = 4; column <= 33; ++column) EXPECT_EQ(backend.AttrAt(9, column), 0x1F);
  EXPECT_EQ(backend.AttrAt(9, 3), 0x70);
  for (int row = 10; row <= 13; ++row) {
    EXPECT_EQ(backend.AttrAt(row, 7), 0x7E);
    EXPECT_EQ(backend.AttrAt(row, 8), 0x70);
  }
  EXPECT_FALSE(backend.Cursor().visible);
  // On a colour display, disabled items are greyed with 0x18 and windows open with a delay of 500.
  // The monochrome test expects 0x00 and 3500 instead.
  EXPECT_EQ(setup::MainMenu.DisabledAttr, 0x18);
  EXPECT_EQ(winlib::ExplodeDelay, 500);
}

TEST_F(SetupProgram, EntriesAreChosenByKeysHotLettersAndTheMouse) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> keys;
    bool left_click;  // after the keys
    // Rows 9 to 13 hold entries 1 to 5. Entry 4, Save Setup Info, sits on row 12 and is the only
    // one that saves.
    int bar_row;      // where the bar stands when the menu waits again
    bool saves;
  };
  const Case cases[] = {
      {"hot letter S: the later of the two S entries", {'S'}, false, 12, true},
      {"lower-case hot letter", {'s'}, false, 12, true},
      {"hot letter D", {'D'}, false, 11, false},
      {"Down and Enter", {key::kDown, key::kEnter}, false, 10, false},
      {"Up wraps to the last entry, then Up again", {key::kUp, key::kUp, key::kEnter}, false, 12, true},
      {"End, Up and a left click", {key::kEnd, key::kUp}, true, 12, true},
      {"a left click on the first entry", {}, true, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the unsaved record, because a save in an earlier case would otherwise make `saves`
    // pass by itself.
    WriteBytes(kFile, Image(OddRecord()));
    HeadlessBackend backend;
    for (std::uint16_t k : c.keys) backend.Key(k);
    // The click at (12, 40) lands where the pointer already stands, so it moves nothing and acts
    // as Enter on the barred entry.
    if (c.left_click) backend.Click(12, 40, 1);
    RunToWait(backend);
    EXPECT_EQ(Saved(), c.saves);
    // Column 20 lies inside every entry's row, so it shows whether that row carries the bar.
    EXPECT_EQ(backend.AttrAt(c.bar_row, 20), 0x1F);
    for (int row = 9; row <= 13; ++row)
      if (row != c.bar_row) {
        EXPECT_EQ(backend.AttrAt(row, 20), 0x70) << row;
      }
  }
}

TEST_F(SetupProgram, EscAndQuitEndOnABlankScreenInTheStartUpColoursWithoutSaving) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> keys;
  };
  const Case cases[] = {
      {"Esc", {key::kEsc}},
      {"Quit To DOS", {key::kEnd, key::kEnter}},
      {"hot letter Q", {'q'}},
      {"right click", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessBackend backend;
    for (std::uint16_t k : c.keys) backend.Key(k);
    // The case with no keys is the right click, which the menu reads as Esc.
    if (c.keys.empty()) backend.Click(12, 40, 2);
    EXPECT_EQ(Run(backend), 0);
    EXPECT_EQ(ReadBytes(kFile), Image(OddRecord()));
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(backend.CharAt(row, column), ' ') << row << "," << column;
        ASSERT_EQ(backend.AttrAt(row, column), 0x07) << row << "," << column;
      }
    EXPECT_EQ(backend.Cursor().row, 15);  // row 16, column 1, counted from 0
    EXPECT_EQ(backend.Cursor().column, 0);
    EXPECT_TRUE(backend.Cursor().visible);
    // Nothing is printed once the screen has been handed back.
    EXPECT_EQ(backend.AfterClose(), "");
  }
}

TEST_F(SetupProgram, ABreakEndsWithUserBreakAndExitCode255) {
  HeadlessBackend backend;
  // The break arrives after Down, while the main menu waits for its next key.
  backend.Key(key::kDown).Break();
  EXPECT_EQ(Run(backend), 255);
  EXPECT_EQ(backend.AfterClose(), "User break\n");
  EXPECT_EQ(ReadBytes(kFile), Image(OddRecord()));
  // Written where the console's cursor stood: inside the main menu window.
  EXPECT_EQ(backend.Cells(9, 4, 5), "^C");
  EXPECT_EQ(backend.Cells(10, 4, 13), "User break");
}

TEST_F(SetupProgram, MonochromeMenusHideDisabledItemsAndOpenWindowsSlowly) {
  HeadlessBackend backend({/*monochrome=*/true, /*mouse=*/false});
  RunToWait(backend);
  for (const winlib::MenuRecord* menu :
       {&setup::MainMenu, &setup::ColorSetupMenu, &setup::ColorKindMenu, &setup::CategoryMenu})
    EXPECT_EQ(menu->DisabledAttr, 0x00);
  EXPECT_EQ(winlib::ExplodeDelay, 3500);
  // With disabled attribute 0x00 items are hidden, yet the first entry's text still shows at
  // column 7.
  EXPECT_EQ(backend.Cells(9, 7, 19), "Choose Colors");
}

// Calls BuildMenus directly on a reset machine and console, without running the program.
TEST(BuildMenus, FillsTheFourMenus) {
  pc::HeadlessBackend backend;
  pc::ResetMachine(backend);
  winlib::InitConsole();
  setup::BuildMenus();
  struct Case {
    const winlib::MenuRecord* menu;
    int count;
    std::size_t length;  // of every item but the longer ones below
    int highlight, hot;
  };
  for (Case c : {Case{&setup::MainMenu, 5, 24, 0x1F, 0x7E}, {&setup::ColorSetupMenu, 2, 25, 0x1F, 0x7E},
                 {&setup::ColorKindMenu, 2, 24, 0x1F, 0x7E}, {&setup::CategoryMenu, 9, 16, 0x70, 0x1E}}) {
    const winlib::MenuRecord& m = *c.menu;
    EXPECT_EQ(m.Count, c.count);
    for (int k = 1; k <= c.count; ++k) {
      // Items 8 and 9 of the category menu are longer than the others and are checked on their own
      // at the end.
      if (&m == &setup::CategoryMenu && k >= 8) continue;
      EXPECT_EQ(m.Items[k].Length(), c.length) << m.Items[k].Str();
    }
    // The first Count characters of Enabled are all '1', so every built item starts enabled.
    EXPECT_EQ(m.Enabled.View().substr(0, static_cast<std::size_t>(c.count)), std::string(static_cast<std::size_t>(c.count), '1'));
    EXPECT_EQ(m.Current, 1);
    EXPECT_EQ(m.Resume, 1);
    EXPECT_EQ(m.HighlightAttr, c.highlight);
    EXPECT_EQ(m.HotAttr, c.hot);
    EXPECT_EQ(m.Style, 1);
    EXPECT_TRUE(m.HotLetters);
  }
  EXPECT_EQ(setup::CategoryMenu.Items[8], std::string_view("File Save Windows"));
  EXPECT_EQ(setup::CategoryMenu.Items[9], std::string_view("Error Messages   "));
}

}  // namespace
