/*
 * Lets the user choose the desktop pattern behind the main menu. A full-screen window shows each
 * pattern as a swatch in a grid of four rows of eight, with its number beneath. A two-character
 * field, started with the pattern now set, is edited, and the typed number is stored back into
 * WorkingSettings.ColorTable.Pattern before the window closes.
 */
#include "setup/pattern_grid.h"

#include "setup/colours.h"
#include "setup/settings.h"
#include "setup/typed_number.h"
#include "setupkit/line_input.h"
#include "setupkit/screen_kit.h"
#include "winlib/console.h"
#include "winlib/windows.h"

namespace setup {

namespace {

// Each number starts in the fifth column of its swatch.
constexpr const char* kNumberRows[4] = {
    "    1         2         3         4         5         6         7         8  ",
    "    9         10        11        12        13        14        15        16",
    "    17        18        19        20        21        22        23        24",
    "    25        26        27        28        29        30        31        32",
};

constexpr const char* kPrompt = " Press Number To Set Main Menu Screen Background Color ";

// The number field, inside the full-screen window (screen row 24, column 58).
constexpr int kFieldColumn = 57;
constexpr int kFieldRow = 23;
constexpr int kFieldWidth = 2;
constexpr int kFieldForeground = 1;
constexpr int kFieldBackground = 15;  // the console keeps the low three bits: light grey

}  // namespace

void PickBackgroundPattern() {
  winlib::HideCursor();
  winlib::OpenWindow({.row = 1, .column = 1, .height = 25, .width = 80, .interior_attr = ComposeAttr(kWhite, kBlack),
      .frame_attr = ComposeAttr(kWhite, kBlack), .style = winlib::FrameStyle::kBlank});
  setupkit::ClearBox(1, 1, 80, 3, 14, 0);

  // n counts from 1, as the typed numbers do, so PatternTable is indexed by n - 1.
  for (int n = 1; n <= kPatternCount; ++n) {
    const DesktopPattern& p = PatternTable[n - 1];
    // For n = 11: grid_row 1, grid_column 2, left 22, top 7; the swatch fills columns 22-29 of
    // rows 7-10, ten columns and six rows apart from its neighbours.
    const int grid_row = (n - 1) / 8;
    const int grid_column = (n - 1) % 8;
    const int left = 2 + 10 * grid_column;
    const int top = 1 + 6 * grid_row;
    setupkit::FillBox(left, top, left + 7, top + 3, p.Foreground, p.Background, p.Char);
  }
  for (int grid_row = 0; grid_row < 4; ++grid_row) {
    setupkit::PlaceCursor(1, 4 + 6 * grid_row);
    winlib::WriteText(kNumberRows[grid_row]);
  }
  setupkit::PlaceCursor(1, 23);
  winlib::WriteText(kPrompt);

  // The field starts with the pattern now set, so Enter alone keeps it.
  pc::CountedString<2> text = NumberText(WorkingSettings.ColorTable.Pattern);
  setupkit::ShowField(kFieldColumn, kFieldRow, kFieldWidth, kFieldForeground, kFieldBackground, text);

  constexpr NumberField kField{kFieldColumn, kFieldRow, kFieldWidth};
  // A single field, edited in place in text, in the same colours as ShowField drew it.
  EditNumberFields({&kField, 1}, kFieldForeground, kFieldBackground, {&text, 1});

  WorkingSettings.ColorTable.Pattern = TypedNumber(text);
  winlib::CloseWindow();
  winlib::HideCursor();
}

}  // namespace setup
