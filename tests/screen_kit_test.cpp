// The setup screen kit: attribute composition, direct writes, fills and the
// cursor.
#include <gtest/gtest.h>

#include "pc/headless.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "setupkit/screen_kit.h"
#include "winlib/console.h"

namespace {

using namespace setupkit;

// Checks the setup screen kit against a headless screen: attribute arithmetic, string building,
// direct writes, box fills, the choice of video memory and cursor placement. The ScreenKit fixture
// builds a colour backend before each test. It then resets the machine, the console and the screen
// kit, in that order. A test can call Start again to switch to a monochrome display. The
// ComposeAttr and RepeatChar tests use no fixture.
class ScreenKit : public ::testing::Test {
 protected:
  void Start(bool monochrome = false) {
    backend_ = std::make_unique<pc::HeadlessBackend>(pc::HeadlessBackend::Options{monochrome, true});
    pc::ResetMachine(*backend_);
    winlib::InitConsole();
    InitScreenKit();
  }
  void SetUp() override { Start(); }
  pc::HeadlessBackend& Screen() { return *backend_; }
  std::unique_ptr<pc::HeadlessBackend> backend_;
};

TEST(ComposeAttr, HasNoBlinkHandling) {
  struct Case {
    int foreground, background;
    std::uint8_t attr;
  };
  // Each attribute is the background shifted left four bits plus the foreground, cut to a byte:
  // 31,7 gives 0x70 + 0x1F = 0x7F, and 15,16 gives 0x10F, kept as 0x0F.
  for (Case c : {Case{15, 1, 0x1F}, Case{0, 7, 0x70}, Case{14, 0, 0x0E}, Case{0, 15, 0xF0},  // background 8-15 blinks
                 Case{16, 0, 0x10}, Case{31, 7, 0x7F},                                          // spills into the background
                 Case{15, 16, 0x0F}})                                                           // only the low 8 bits
    EXPECT_EQ(ComposeAttr(c.foreground, c.background), c.attr) << c.foreground << "," << c.background;
}

TEST(RepeatChar, MakesAtMostEightyCopies) {
  struct Case {
    int count;
    std::size_t length;
  };
  // Counts at or below zero give an empty string; counts above 80 give a single copy, as 81 and
  // 255 show.
  for (Case c : {Case{0, 0}, Case{-1, 0}, Case{1, 1}, Case{80, 80}, Case{81, 1}, Case{255, 1}}) {
    pc::CountedString<80> s = RepeatChar(c.count, 'x');
    EXPECT_EQ(s.Length(), c.length) << c.count;
    EXPECT_EQ(s.View(), std::string(c.length, 'x'));
  }
}

TEST_F(ScreenKit, WriteCharsKeepsColoursAndWriteCharsAttrReplacesThemBothWrappingToTheNextRow) {
  // Arguments are left, top, right, bottom, foreground, background, then the fill character; this
  // fill sets attribute 0x4E on rows 1 and 2.
  FillBox(1, 1, 80, 2, 14, 4, '.');
  // Three characters from column 79 fill columns 79 and 80, then wrap to column 1 of row 2 and
  // keep the attribute already there.
  WriteChars(79, 1, "abc");
  EXPECT_EQ(Screen().Cells(1, 79, 80) + Screen().Cells(2, 1, 2), "abc.");
  EXPECT_EQ(Screen().AttrAt(2, 1), 0x4E);

  WriteCharsAttr(79, 2, 0x1F, "xyz");
  EXPECT_EQ(Screen().Cells(2, 79, 80) + Screen().Cells(3, 1, 1), "xyz");
  EXPECT_EQ(Screen().AttrAt(2, 79), 0x1F);
  EXPECT_EQ(Screen().AttrAt(3, 1), 0x1F);
  EXPECT_EQ(Screen().AttrAt(2, 78), 0x4E);

  // Empty text and a zero count write nothing, so the cell keeps the reset attribute 0x07.
  WriteChars(5, 5, "");
  WriteAttrs(5, 5, 0x70, 0);
  EXPECT_EQ(Screen().AttrAt(5, 5), 0x07);
  // A count of 3 from column 5 colours columns 5 to 7 and leaves the characters unchanged.
  WriteAttrs(5, 5, 0x70, 3);
  EXPECT_EQ(Screen().Cells(5, 5, 8), "    ");
  EXPECT_EQ(Screen().AttrAt(5, 7), 0x70);
  EXPECT_EQ(Screen().AttrAt(5, 8), 0x07);
}

TEST_F(ScreenKit, FillBoxCoversTheWholeScreen) {
  FillBox(1, 1, 80, 25, 15, 1, 176);
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(Screen().CharAt(row, column), 176) << row << "," << column;
      ASSERT_EQ(Screen().AttrAt(row, column), 0x1F) << row << "," << column;
    }
}

TEST_F(ScreenKit, FillsTouchOnlyTheirRectangleAndNothingWhenTopIsBelowBottom) {
  const std::string before = Screen().Dump();
  // Top 10 is below bottom 9, so none of the three fills may change the dump.
  FillBox(1, 10, 80, 9, 15, 1, 176);
  FillAttrBox(1, 10, 80, 9, 15, 1);
  ClearBox(1, 10, 80, 9, 15, 1);
  EXPECT_EQ(Screen().Dump(), before);

  FillAttrBox(3, 2, 5, 3, 0, 7);
  EXPECT_EQ(Screen().AttrAt(2, 3), 0x70);
  EXPECT_EQ(Screen().AttrAt(3, 5), 0x70);
  EXPECT_EQ(Screen().AttrAt(2, 2), 0x07);
  EXPECT_EQ(Screen().AttrAt(2, 6), 0x07);
  EXPECT_EQ(Screen().AttrAt(4, 3), 0x07);
}

TEST_F(ScreenKit, ClearBoxStopsAtColumnEighty) {
  FillBox(1, 1, 80, 25, 7, 0, 'x');
  // The right edge of 90 is cut to column 80 rather than wrapping, so only columns 75 to 80 of
  // rows 3 and 4 are cleared.
  ClearBox(75, 3, 90, 4, 0, 7);
  EXPECT_EQ(Screen().Cells(3, 74, 80), "x      ");
  EXPECT_EQ(Screen().AttrAt(3, 80), 0x70);
  EXPECT_EQ(Screen().AttrAt(3, 74), 0x07);
  // Nothing spilled into the start of the next rows.
  EXPECT_EQ(Screen().Cells(4, 1, 2) + Screen().Cells(5, 1, 2), "xxxx");
  EXPECT_EQ(Screen().AttrAt(4, 1), 0x07);
}

TEST_F(ScreenKit, VideoMemoryFollowsTheDisplayWithoutSnowAvoidanceOnEgaClassOrMonochrome) {
  EXPECT_EQ(setupkit::ScreenKit().VideoSegment, pc::kColorSegment);
  EXPECT_TRUE(IsEgaClass());
  EXPECT_FALSE(setupkit::ScreenKit().SnowCheck);

  // A monochrome restart selects the mono segment; the write below lands at offset 0 of that
  // segment and on the screen.
  Start(/*monochrome=*/true);
  EXPECT_EQ(setupkit::ScreenKit().VideoSegment, pc::kMonoSegment);
  EXPECT_FALSE(IsEgaClass());
  EXPECT_FALSE(setupkit::ScreenKit().SnowCheck);
  WriteCharsAttr(1, 1, 0x70, "M");
  EXPECT_EQ(pc::PeekByte(pc::kMonoSegment, 0), 'M');
  EXPECT_EQ(Screen().CharAt(1, 1), 'M');
  EXPECT_EQ(Screen().AttrAt(1, 1), 0x70);
}

TEST_F(ScreenKit, PlaceCursorIsRelativeToTheTextWindow) {
  winlib::SetTextWindow(10, 5, 30, 10);
  // Column 3, row 2 of a window starting at column 10, row 5 is screen column 12, row 6; the
  // backend counts both from 0.
  PlaceCursor(3, 2);
  pc::PresentScreen();
  EXPECT_EQ(Screen().Cursor().row, 5);  // row 6, counted from 0
  EXPECT_EQ(Screen().Cursor().column, 11);
  PlaceCursor(30, 2);  // outside the window: ignored
  // The rejected call leaves the window-relative column at 3.
  EXPECT_EQ(winlib::CursorColumn(), 3);
}

}  // namespace
