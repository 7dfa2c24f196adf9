// The desktop pattern grid: the swatches and the number typed.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/headless.h"
#include "setup/pattern_grid.h"
#include "setup/settings.h"
#include "setupkit/screen_kit.h"
#include "tests/screen_support.h"
#include "winlib/windows.h"

namespace {

using namespace pc::key;
using screens_test::RunScreen;
using screens_test::RunUntilItWaits;

// Each case scripts keys into a fresh headless backend, runs the picker until it returns and then
// checks the stored pattern, so Esc, Down, PgDn and PgUp all keep the typed number rather than
// discarding it.
TEST(PatternGrid, StoresWhatWasTypedHoweverTheEditEnded) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> keys;
    int stored;
  };
  // The typed cases start with Backspace to clear the default 5. The field's text is stored as a
  // number even outside the table: "$F" gives 15, "-1" wraps to 255 in the byte, and an empty
  // field or "x" gives 0.
  const Case cases[] = {
      {"Enter alone keeps the default", {kEnter}, 5},
      {"Esc after typing 12", {kBackspace, '1', '2', kEsc}, 12},
      {"0", {kBackspace, '0', kEnter}, 0},
      {"33, out of the table's range", {kBackspace, '3', '3', kDown}, 33},
      {"99, left with PgDn", {kBackspace, '9', '9', kPgDn}, 99},
      {"$F, left with PgUp", {kBackspace, '$', 'F', kPgUp}, 15},
      {"-1", {kBackspace, '-', '1', kEnter}, 255},
      {"an empty field", {kBackspace, kEnter}, 0},
      {"x", {kBackspace, 'x', kEsc}, 0},
      {"Up edits the number again", {kUp, kBackspace, '7', kUp, kEnter}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::HeadlessBackend backend;
    for (std::uint16_t k : c.keys) backend.Key(k);
    RunScreen(backend, [] {
      setup::PickBackgroundPattern();
      // The picker must have closed every window it opened before it returns.
      EXPECT_EQ(winlib::WindowCount(), 0);
    });
    // Every scripted key was read, so no case ended the edit early.
    EXPECT_TRUE(backend.ScriptEmpty());
    EXPECT_EQ(setup::WorkingSettings.ColorTable.Pattern, c.stored);
    EXPECT_FALSE(backend.Cursor().visible);
  }
}

TEST(PatternGrid, FieldOpensWithTheStoredNumber) {
  // This is static so that the capture-less lambda can see each pass's value.
  static std::uint8_t pattern;
  // The field is two cells wide: 5 is padded to "5 " and 255 shows only "25".
  for (auto [stored, shown] : {std::pair<int, const char*>{5, "5 "}, {17, "17"}, {255, "25"}}) {
    pattern = static_cast<std::uint8_t>(stored);
    pc::HeadlessBackend backend;
    RunUntilItWaits(backend, [] {
      setup::WorkingSettings.ColorTable.Pattern = pattern;
      setup::PickBackgroundPattern();
    });
    EXPECT_EQ(backend.Cells(24, 58, 59), shown);
    EXPECT_EQ(backend.AttrAt(24, 58), 0x71);
  }
}

TEST(PatternGrid, GoldenScreen) {
  pc::HeadlessBackend backend;
  RunUntilItWaits(backend, [] { setup::PickBackgroundPattern(); });

  for (int n = 1; n <= setup::kPatternCount; ++n) {
    SCOPED_TRACE(n);
    const setup::DesktopPattern& p = setup::PatternTable[n - 1];
    // There are eight swatches to a band, 10 columns and 6 rows apart; for example, n = 10 gives
    // left = 2 + 10 * 1 = 12 and top = 1 + 6 * 1 = 7.
    const int left = 2 + 10 * ((n - 1) % 8);
    const int top = 1 + 6 * ((n - 1) / 8);
    for (int row = top; row < top + 4; ++row) {
      for (int col = left; col < left + 8; ++col) {
        ASSERT_EQ(backend.CharAt(row, col), p.Char) << row << "," << col;
        ASSERT_EQ(backend.AttrAt(row, col), setupkit::ComposeAttr(p.Foreground, p.Background));
      }
      EXPECT_EQ(backend.CharAt(row, left + 8), ' ');
      EXPECT_EQ(backend.CharAt(row, left + 9), ' ');
    }
    // The number below the swatch starts in its fifth column, white on black.
    EXPECT_EQ(backend.Cells(top + 4, left + 4, left + 4 + (n > 9)), std::to_string(n));
    EXPECT_EQ(backend.AttrAt(top + 4, left + 4), 0x0F);
    // The row below the number must be blank across all 80 columns; it is checked only while it
    // lies above row 24, where the prompt is.
    if (top + 5 < 24) {
      EXPECT_EQ(backend.Row(top + 5), std::string(80, ' '));
    }
  }
  EXPECT_EQ(backend.Cells(24, 2, 56), " Press Number To Set Main Menu Screen Background Color ");
  EXPECT_EQ(backend.AttrAt(24, 2), 0x0F);
  EXPECT_EQ(backend.AttrAt(2, 10), 0x0E) << "between the top swatches: the cleared rows";
  EXPECT_TRUE(backend.Cursor().visible);
  EXPECT_EQ(backend.Cursor().row, 23);
  EXPECT_EQ(backend.Cursor().column, 58);
  screens_test::ExpectGoldenScreen("pattern_grid", backend.Dump());
}

}  // namespace
