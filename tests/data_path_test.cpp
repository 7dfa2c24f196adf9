// The data file directory screen: what is stored, what is accepted, what the
// user sees.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/headless.h"
#include "pc/machine.h"
#include "setup/data_path.h"
#include "setup/settings.h"
#include "setupkit/screen_kit.h"
#include "tests/screen_support.h"
#include "tests/temp_dir.h"
#include "winlib/windows.h"

namespace {

using namespace pc::key;
using screens_test::RunScreen;
using screens_test::RunUntilItWaits;

// How often a notice came up: frames that show it after frames that did not.
int Appearances(const std::vector<std::string>& frames, const std::string& text) {
  // Counts rising edges, so frames without, with, with, without, with the text give 2.
  int count = 0;
  bool shown = false;
  for (const std::string& frame : frames) {
    const bool now = frame.find(text) != std::string::npos;
    if (now && !shown) ++count;
    shown = now;
  }
  return count;
}

// k34 and its backslash make 35 characters, the width of the field in cells 29 to 63; k35 leaves
// no room for the backslash.
const std::string k34(34, 'd');  // a directory name that, with its backslash, fills DataPath
const std::string k35(35, 'd');

TEST(DataPath, WhatIsStoredAndAccepted) {
  struct Case {
    const char* what;
    std::string typed;
    std::vector<std::uint16_t> after;  // keys after the text
    std::string stored;
    // Both are counted with Appearances over the recorded frames.
    int not_found, too_long;  // notices shown
  };
  const Case cases[] = {
      {"an empty entry is the root", "", {kEnter}, "\\", 0, 0},
      {"a trailing backslash is kept", "data\\", {kEnter}, "data\\", 0, 0},
      {"a backslash is appended", "data", {kEnter}, "data\\", 0, 0},
      {"slashes separate directories too", "data/inner", {kDown}, "data/inner\\", 0, 0},
      {"an empty directory is accepted", "empty", {kUp}, "empty\\", 0, 0},
      {"a drive alone names nothing here; Esc keeps it", "D:", {kEnter, kEsc}, "D:\\", 2, 0},
      {"a file's name is rejected", "notes.txt", {kEnter, kEsc}, "notes.txt\\", 2, 0},
      {"a missing directory is rejected; PgDn leaves", "nowhere", {kEnter, kPgDn}, "nowhere\\", 2, 0},
      {"a rejected path can be corrected", "nowhere", {kEnter, kCtrlDel, 'e', 'm', 'p', 't', 'y', kEnter},
       "empty\\", 1, 0},
      {"35 characters and a backslash fill DataPath", k34 + "\\", {}, k34 + "\\", 0, 0},
      {"35 characters with no room for the backslash are refused", k35, {kEsc}, k35, 0, 2},
  };
  // Each case runs in a fresh TempDir holding the same tree, so "notes.txt" names a file and
  // "nowhere" names nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directories("data/inner");
    std::filesystem::create_directories("empty");
    std::filesystem::create_directories(k34);
    std::filesystem::create_directories(k35);
    std::ofstream("data/file") << "x";
    std::ofstream("notes.txt") << "x";

    pc::HeadlessBackend backend;
    backend.RecordFrames(true);
    // Ctrl+Del first clears the preset "C:\OLD\" so the field holds only the typed text.
    backend.Key(kCtrlDel).Type(c.typed);
    for (std::uint16_t k : c.after) backend.Key(k);
    RunScreen(backend, [] {
      setup::WorkingSettings.DataPath = "C:\\OLD\\";
      setup::EditDataPath();
      // Every window the screen opened is closed again by the time EditDataPath returns.
      EXPECT_EQ(winlib::WindowCount(), 0);
    });
    // Every scripted key must have been consumed, so no case ends early.
    EXPECT_TRUE(backend.ScriptEmpty());
    EXPECT_EQ(setup::WorkingSettings.DataPath, c.stored);
    EXPECT_EQ(Appearances(backend.Frames(), "Path Not Found, Try Again"), c.not_found);
    EXPECT_EQ(Appearances(backend.Frames(), "Path Too Long, Try Again"), c.too_long);
    EXPECT_FALSE(backend.Cursor().visible);
  }
}

TEST(DataPath, ARejectedPathStaysInTheFieldAsStored) {
  struct Case {
    const char* typed;
    std::string shown;
  };
  for (Case c : {Case{"D:", "D:\\"}, Case{"nowhere", "nowhere\\"}}) {
    TempDir dir;
    pc::HeadlessBackend backend;
    backend.Key(kCtrlDel).Type(c.typed).Key(kEnter);
    RunUntilItWaits(backend, [] { setup::EditDataPath(); });
    // The field is padded with spaces to its 35 cells; a rejected entry is shown with the
    // backslash that was appended.
    const std::string field = c.shown + std::string(35 - c.shown.size(), ' ');
    EXPECT_EQ(backend.Cells(17, 29, 63), field);
    EXPECT_EQ(backend.AttrAt(17, 63), 0x70);
    // Cursor positions count from zero while Cells counts from one, so 28 plus the length is the
    // cell just past the text, e.g. 31 for "D:\".
    EXPECT_EQ(backend.Cursor().column, 28 + static_cast<int>(c.shown.size()));
  }

  // A text too long for its backslash is left exactly as typed.
  TempDir dir;
  pc::HeadlessBackend backend;
  backend.Key(kCtrlDel).Type(k35);
  RunUntilItWaits(backend, [] { setup::EditDataPath(); });
  EXPECT_EQ(backend.Cells(17, 29, 63), k35);
  // With all 35 cells filled the cursor cannot move past the text and stays on cell 63.
  EXPECT_EQ(backend.Cursor().column, 28 + 34) << "on the last cell";
}

TEST(DataPath, AnyEntryMatchesUsesTheSearchOfEveryKind) {
  TempDir dir;
  // The only entry under "sub" is a hidden directory holding a hidden file, so a match there
  // proves hidden names are searched.
  std::filesystem::create_directories("sub/.hidden_only");
  std::ofstream("sub/.hidden_only/.x") << "x";
  pc::HeadlessBackend backend;
  // AnyEntryMatches is called here outside RunScreen, so the machine is reset on this backend
  // first.
  pc::ResetMachine(backend);
  EXPECT_TRUE(setup::AnyEntryMatches("sub\\*.*"));
  EXPECT_TRUE(setup::AnyEntryMatches("sub/.hidden_only\\.x"));  // a hidden name counts
  EXPECT_FALSE(setup::AnyEntryMatches("missing\\*.*"));
  EXPECT_FALSE(setup::AnyEntryMatches("C:\\*.*"));
}

TEST(DataPath, GoldenScreen) {
  TempDir dir;
  pc::HeadlessBackend backend;
  RunUntilItWaits(backend, [] {
    // The whole screen is filled first, so the 0x07 shadow cells stand apart from the 0x1F
    // background that cell 28 of row 20 keeps.
    setupkit::FillBox(1, 1, 80, 25, 15, 1, 176);
    setup::WorkingSettings.DataPath = "C:\\QUORLAN\\DATA\\";
    setup::EditDataPath();
  });
  EXPECT_EQ(backend.Cells(12, 27, 28), "╔═");
  EXPECT_EQ(backend.Cells(19, 73, 74), "═╝");
  EXPECT_EQ(backend.Cells(13, 29, 69), "Enter the Drive and Path Names as Follows");
  EXPECT_EQ(backend.AttrAt(13, 29), 0x1E);
  EXPECT_EQ(backend.Cells(14, 28, 47), " DRIVE:\\PATH1\\PATH2\\");
  EXPECT_EQ(backend.Cells(16, 29, 66), "Enter Drive & Path for Data Files     ");
  EXPECT_EQ(backend.AttrAt(16, 29), 0x1F);
  EXPECT_EQ(backend.Cells(17, 29, 63), "C:\\QUORLAN\\DATA\\                   ");
  EXPECT_EQ(backend.AttrAt(17, 29), 0x70);
  EXPECT_EQ(backend.AttrAt(17, 64), 0x1F);
  EXPECT_EQ(backend.AttrAt(13, 75), 0x07) << "shadow to the right";
  EXPECT_EQ(backend.AttrAt(20, 29), 0x07) << "shadow below";
  EXPECT_EQ(backend.AttrAt(20, 28), 0x1F);
  // The cursor sits on zero-based row 16, the prompt's row 17, sixteen cells in: the length of the
  // preset path.
  EXPECT_TRUE(backend.Cursor().visible);
  EXPECT_EQ(backend.Cursor().row, 16);
  EXPECT_EQ(backend.Cursor().column, 28 + 16);
  screens_test::ExpectGoldenScreen("data_path", backend.Dump());
}

}  // namespace
