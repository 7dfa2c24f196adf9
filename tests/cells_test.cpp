// Screen cells and frames: the primitives, framed boxes, shadows and the
// exploding opening.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/runtime.h"
#include "tests/headless_fixture.h"
#include "winlib/cells.h"

namespace {

using namespace winlib;
using qltest::AddRect;
using qltest::Cell;
using qltest::ChangedCells;
using qltest::Screen;

class Cells : public qltest::HeadlessTest {};

TEST(MakeAttrTest, ComposesForegroundBlinkAndBackground) {
  struct Case {
    int foreground, background, attr;
  };
  for (Case c : {Case{15, 1, 0x1F}, Case{0, 7, 0x70}, Case{20, 0, 0x84}, Case{7, 0, 0x07}, Case{31, 7, 0xFF}}) {
    EXPECT_EQ(MakeAttr(c.foreground, c.background) & 0xFF, c.attr) << c.foreground << "," << c.background;
  }
}

TEST_F(Cells, WriteStringAtRunsOnIntoTheNextRowAndIgnoresEmptyText) {
  WriteStringAt(3, 78, "abcde", 0x1E);
  EXPECT_EQ(backend.Cells(3, 78, 80), "abc");
  EXPECT_EQ(backend.Cells(4, 1, 2), "de");
  EXPECT_EQ(backend.AttrAt(4, 2), 0x1E);
  EXPECT_EQ(backend.AttrAt(4, 3), 0x07);

  const auto before = Screen();
  WriteStringAt(10, 10, "", 0x70);
  EXPECT_EQ(Screen(), before);
}

TEST_F(Cells, SetCellAttrsKeepsCharactersAndFillCellsReplacesThem) {
  qltest::FillPattern();
  const auto before = Screen();
  SetCellAttrs(2, 5, 2, 3, 0x4F);
  FillCells(10, 70, 1, 0, '#', 0x4F);  // no columns: nothing
  std::vector<Cell> expected;
  AddRect(expected, 2, 5, 2, 3);
  EXPECT_EQ(ChangedCells(before, Screen()), expected);
  EXPECT_EQ(backend.CharAt(2, 5), before[(1 * 80 + 4) * 2]);
  EXPECT_EQ(backend.AttrAt(3, 7), 0x4F);

  FillCells(20, 1, 2, 80, '#', 0x5A);
  EXPECT_EQ(backend.Row(21), std::string(80, '#'));
  EXPECT_EQ(backend.AttrAt(20, 1), 0x5A);
}

TEST_F(Cells, SaveRectLaysCellsRowAfterRowAndRestoreRectPutsThemBack) {
  qltest::FillPattern();
  const auto before = Screen();
  std::vector<std::uint8_t> buffer(3 * 4 * 2);
  SaveRect(5, 7, 3, 4, buffer.data());
  // Second row, first cell: screen row 6, column 7.
  EXPECT_EQ(buffer[4 * 2], before[(5 * 80 + 6) * 2]);
  EXPECT_EQ(buffer[4 * 2 + 1], before[(5 * 80 + 6) * 2 + 1]);

  FillCells(1, 1, 25, 80, ' ', 0x07);
  const auto blank = Screen();
  RestoreRect(5, 7, 3, 4, 0, buffer.data());
  std::vector<Cell> rect;
  AddRect(rect, 5, 7, 3, 4);
  EXPECT_EQ(ChangedCells(blank, Screen()), rect);
  const auto restored = Screen();
  for (Cell c : rect) {
    const int i = ((c.row - 1) * 80 + c.column - 1) * 2;
    EXPECT_EQ(restored[i], before[i]);
    EXPECT_EQ(restored[i + 1], before[i + 1]);
  }
}

// The region a box and its shadow cover, as the shadow kind says: one row
// down and two columns to the side, left for odd kinds and right for even.
std::vector<Cell> BoxAndShadow(int row, int column, int height, int width, int shadow) {
  std::vector<Cell> cells;
  AddRect(cells, row, column, height, width);
  if (shadow >= 1 && shadow <= 10) {
    const bool odd = shadow % 2 == 1;
    AddRect(cells, row + 1, odd ? column - 2 : column + width, height, 2);
    AddRect(cells, row + height, odd ? column - 2 : column + 2, 1, width);
  }
  std::sort(cells.begin(), cells.end());
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  return cells;
}

TEST_F(Cells, ShadowsFallToTheirSideAndTheSavedRegionComesBack) {
  constexpr int kRow = 5, kColumn = 10, kHeight = 6, kWidth = 12;
  constexpr std::uint8_t kShadowAttr = 0x08;
  struct Case {
    int shadow;
    std::uint8_t shadow_char;  // 0: the characters beneath stay
  };
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 0xDB}, Case{4, 0xDB}, Case{5, 0xB0}, Case{6, 0xB0},
                 Case{7, 0xB1}, Case{8, 0xB1}, Case{9, 0xB2}, Case{10, 0xB2}, Case{11, 0}, Case{12, 0}}) {
    SCOPED_TRACE("shadow " + std::to_string(c.shadow));
    qltest::FillPattern();
    const auto before = Screen();
    const long long bytes = BoxSaveBytes(kHeight, kWidth, c.shadow);
    EXPECT_EQ(bytes, c.shadow == 0 ? kHeight * kWidth * 2 : (kHeight + 1) * (kWidth + 2) * 2);
    // Exactly the size the box needs, so that the sanitizer sees any overrun.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bytes));

    DrawBox({.row = kRow, .column = kColumn, .height = kHeight, .width = kWidth, .interior_attr = 0x1F,
        .frame_attr = 0x1E, .style = FrameStyle::kDouble, .shadow_attr = kShadowAttr, .shadow = c.shadow},
        buffer.data());
    const auto drawn = Screen();
    EXPECT_EQ(ChangedCells(before, drawn), BoxAndShadow(kRow, kColumn, kHeight, kWidth, c.shadow));

    if (c.shadow >= 1 && c.shadow <= 10) {
      const bool odd = c.shadow % 2 == 1;
      // One cell of the side strip and one of the bottom strip.
      for (Cell s : {Cell{kRow + 1, odd ? kColumn - 2 : kColumn + kWidth + 1},
                     Cell{kRow + kHeight, odd ? kColumn + kWidth - 3 : kColumn + kWidth + 1}}) {
        const int i = ((s.row - 1) * 80 + s.column - 1) * 2;
        EXPECT_EQ(drawn[i], c.shadow_char != 0 ? c.shadow_char : before[i]) << s.row << "," << s.column;
        EXPECT_EQ(drawn[i + 1], kShadowAttr);
      }
    }

    RestoreRect(kRow, kColumn, kHeight, kWidth, c.shadow, buffer.data());
    EXPECT_EQ(Screen(), before);

    // Without a buffer: the same picture, nothing saved.
    DrawBox({.row = kRow, .column = kColumn, .height = kHeight, .width = kWidth, .interior_attr = 0x1F,
        .frame_attr = 0x1E, .style = FrameStyle::kDouble, .shadow_attr = kShadowAttr, .shadow = c.shadow}, nullptr);
    EXPECT_EQ(Screen(), drawn);
  }
}

TEST_F(Cells, BoxesDrawTheirStyleAroundABlankInterior) {
  struct Case {
    int style;
    int height, width;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {2, 4, 6, {"╔════╗", "║    ║", "║    ║", "╚════╝"}},
      {10, 3, 5, {"╦═══╦", "║   ║", "╚═══╝"}},
      {1, 3, 3, {"┌─┐", "│ │", "└─┘"}},
      {6, 3, 4, {"░░░░", "░  ░", "░░░░"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("style " + std::to_string(c.style));
    qltest::FillPattern();
    DrawBox({.row = 3, .column = 4, .height = c.height, .width = c.width, .interior_attr = 0x1F, .frame_attr = 0x4E,
        .style = static_cast<FrameStyle>(c.style)}, nullptr);
    for (int r = 0; r < c.height; ++r) EXPECT_EQ(backend.Cells(3 + r, 4, 3 + c.width), c.rows[r]);
    EXPECT_EQ(backend.AttrAt(3, 4), 0x4E);
    EXPECT_EQ(backend.AttrAt(4, 5), 0x1F);
  }

  // Style 0: a border of blanks in the frame attribute.
  DrawBox({.row = 10, .column = 10, .height = 3, .width = 4, .interior_attr = 0x1F, .frame_attr = 0x4E,
      .style = FrameStyle::kBlank}, nullptr);
  EXPECT_EQ(backend.Cells(10, 10, 13), "    ");
  EXPECT_EQ(backend.AttrAt(10, 10), 0x4E);
  EXPECT_EQ(backend.AttrAt(11, 11), 0x1F);
}

// The box in one recorded frame: the rows and columns between its corners.
struct Seen {
  int top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const Seen&) const = default;
};

std::vector<std::string> Lines(const std::string& frame) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = frame.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(frame.substr(start, end - start));
  return lines;
}

// Finds the single-line box in a frame of glyphs (columns counted in
// glyphs, from 1). A frame without a top-left corner shows no box.
Seen FindBox(const std::string& frame) {
  const std::vector<std::string> lines = Lines(frame);
  const std::string corner = "┌", end_corner = "┘";
  Seen seen;
  for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
    // Every glyph here is either one byte (a blank) or three (box drawing).
    auto column_of = [&](std::size_t byte) {
      int column = 1;
      for (std::size_t i = 0; i < byte;) {
        i += (static_cast<unsigned char>(lines[r][i]) >= 0xE0) ? 3 : 1;
        ++column;
      }
      return column;
    };
    if (std::size_t at = lines[r].find(corner); at != std::string::npos && seen.top == 0) {
      seen.top = r + 1;
      seen.left = column_of(at);
    }
    if (std::size_t at = lines[r].find(end_corner); at != std::string::npos) {
      seen.bottom = r + 1;
      seen.right = column_of(at);
    }
  }
  return seen;
}

TEST_F(Cells, OpeningGrowsFromTheRightAndLowerMiddleCell) {
  struct Case {
    int row, column, height, width;
    Seen first_step;  // the box after the first step of the opening
    int steps;
  };
  const Case cases[] = {
      // Odd sizes: columns 11-25, rows 5-11, centre column 18, row 8.
      {5, 11, 7, 15, {6, 14, 10, 22}, 2},
      // Even sizes: columns 11-26, rows 5-12; the centre is the right and
      // lower of the middle pairs, column 19 and row 9.
      {5, 11, 8, 16, {7, 15, 11, 23}, 3},
      // Columns 11-20, rows 5-10, centre column 16 and row 8: the first
      // step already reaches the right and bottom edges.
      {5, 11, 6, 10, {6, 12, 10, 20}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + "x" + std::to_string(c.width));
    qltest::StartMachine(backend);
    backend.RecordFrames(true);
    const std::size_t first = backend.Frames().size();
    const auto before = Screen();
    const std::uint64_t start = backend.Clock();

    DrawBox({.row = c.row, .column = c.column, .height = c.height, .width = c.width, .interior_attr = 0x1F,
        .frame_attr = 0x1E, .style = FrameStyle::kSingle, .explode = true}, nullptr);

    // Each step waits ExplodeDelay iterations of 20 us (500: 10 ms) after
    // presenting the picture so far: the frame at the second wait shows the
    // first step.
    ASSERT_EQ(backend.Frames().size() - first, static_cast<std::size_t>(c.steps));
    EXPECT_EQ(backend.Clock() - start, static_cast<std::uint64_t>(c.steps) * 10);
    EXPECT_EQ(FindBox(backend.Frames()[first]), Seen{});
    EXPECT_EQ(FindBox(backend.Frames()[first + 1]), c.first_step);

    std::vector<Cell> box;
    AddRect(box, c.row, c.column, c.height, c.width);
    EXPECT_EQ(ChangedCells(before, Screen()), box);
    backend.RecordFrames(false);
  }
}

TEST_F(Cells, ExplodeDelaySetsThePaceOfEachStep) {
  for (std::uint16_t delay : {500, 3500}) {
    ExplodeDelay = delay;
    const std::uint64_t start = backend.Clock();
    // 3 x 3: the opening starts at the full size and takes one step.
    DrawBox({.row = 2, .column = 2, .height = 3, .width = 3, .interior_attr = 0x07, .frame_attr = 0x07,
        .style = FrameStyle::kSingle, .explode = true}, nullptr);
    EXPECT_EQ(backend.Clock() - start, delay * 20u / 1000u);
    EXPECT_EQ(backend.Cells(2, 2, 4), "┌─┐");
    EXPECT_EQ(backend.Cells(3, 2, 4), "│ │");
  }
}

TEST(CellsMono, MonochromeScreenLivesInSegmentB000) {
  pc::HeadlessBackend backend({true, false});
  qltest::StartMachine(backend);
  const VideoInfo info = GetVideoInfo();
  EXPECT_EQ(info.segment, pc::kMonoSegment);
  EXPECT_EQ(info.status_port, 0x3BA);
  EXPECT_EQ(info.mode, 7);
  EXPECT_EQ(info.columns, 80);
  WriteStringAt(2, 3, "Hi", 0x70);
  EXPECT_EQ(pc::PeekByte(pc::kMonoSegment, (80 + 2) * 2), 'H');
  EXPECT_EQ(pc::PeekByte(pc::kMonoSegment, (80 + 3) * 2 + 1), 0x70);
  EXPECT_EQ(pc::PeekByte(pc::kColorSegment, (80 + 2) * 2), 0);
}

TEST(CellsLimits, ABorderStyleOutsideTheTableIsARangeError) {
  pc::HeadlessBackend backend;
  const int code = pc::RunProgram(backend, [] {
    qltest::StartLibrary();
    DrawBox({.row = 2, .column = 2, .height = 3, .width = 3, .interior_attr = 0x07, .frame_attr = 0x07,
        .style = static_cast<FrameStyle>(17)}, nullptr);
  });
  EXPECT_EQ(code, 201);
  EXPECT_TRUE(pc::GetErrorAddress().set);
}

}  // namespace
