// Colour configuration: the menus, the chart, the forms, the default scheme,
// and the typical request from the main menu to QL3.DAT.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/headless.h"
#include "setup/color_setup.h"
#include "setup/program.h"
#include "setup/settings.h"
#include "setupkit/line_input.h"
#include "tests/screen_support.h"
#include "tests/setup_files.h"
#include "tests/temp_dir.h"
#include "winlib/windows.h"

namespace {

using namespace pc::key;
using screens_test::RunScreen;
using screens_test::RunUntilItWaits;

// Esc leaves the form but still stores what each field shows. An emptied field stores 0
// (MenuBorder), and the slots holding 200 and 255 show only their first two digits, so they come
// back as 20 and 25.
TEST(ColorForm, EscStoresEveryField) {
  pc::HeadlessBackend backend;
  backend.Key('3').Key(kEnter);                             // field 1, one cell: 7 -> 3
  backend.Keys({kBackspace, '1', '2', kDown});              // field 2: 0 -> 12
  backend.Keys({kCtrlDel, kEsc});                           // field 3: emptied, then Esc
  RunScreen(backend, [] {
    setup::WorkingSettings.ColorTable.Slots[setup::MenuBarText] = 200;  // shown as "20"
    setup::WorkingSettings.ColorTable.Slots[setup::MenuLetter] = 255;   // shown as "25"
    setup::WorkingSettings.ColorTable.Slots[setup::HelpBackground] = 200;
    setup::RunColorForm(1);
    EXPECT_EQ(winlib::WindowCount(), 0);
    // Esc ends the form without setting FieldsDone, yet the stores checked below still happen.
    EXPECT_FALSE(setupkit::FieldsDone);
  });
  // Every scripted key was consumed, so Esc was the last key read and none was left over.
  EXPECT_TRUE(backend.ScriptEmpty());
  // This expectation assumes that every slot other than the five set here holds its default while
  // the form runs.
  auto expected = setup::DefaultColors.Slots;
  expected[setup::MenuBackground] = 3;
  expected[setup::MenuText] = 12;
  expected[setup::MenuBorder] = 0;
  expected[setup::MenuBarText] = 20;  // every field is stored as it shows
  expected[setup::MenuLetter] = 25;
  expected[setup::HelpBackground] = 200;  // not in this form
  EXPECT_EQ(setup::WorkingSettings.ColorTable.Slots, expected);
}

// Up on field 1 is ignored, so Backspace and 9 edit field 1, and Enter moves to field 2. Up
// returns to field 1, Enter leaves it at 9, then "-1" is typed into field 2 and Enter on that last
// field ends the form.
TEST(ColorForm, UpOnTheFirstFieldStaysAndEnterOnTheLastFinishes) {
  pc::HeadlessBackend backend;
  backend.Keys({kUp, kBackspace, '9', kEnter, kUp, kEnter, kBackspace, '-', '1', kEnter});
  RunScreen(backend, [] { setup::RunColorForm(7); });  // Calculator: two fields
  EXPECT_TRUE(backend.ScriptEmpty());
  EXPECT_EQ(setup::WorkingSettings.ColorTable.Slots[setup::CalculatorBackground], 9);
  // The typed -1 is expected back as 255, the value wrapped to one byte.
  EXPECT_EQ(setup::WorkingSettings.ColorTable.Slots[setup::CalculatorTextBorder], 255);
}

TEST(ColorForms, EveryFormShowsItsLabelsAndFieldsInPlace) {
  // The variable is static so that the captureless lambda handed to RunUntilItWaits can read it.
  static int form;
  for (form = 1; form <= setup::kColorFormCount; ++form) {
    SCOPED_TRACE(form);
    pc::HeadlessBackend backend;
    RunUntilItWaits(backend, [] { setup::RunColorForm(form); });
    const setup::ColorForm& f = setup::ColorForms[form - 1];
    for (int k = 0; k < f.Count; ++k) {
      const setup::ColorField& field = f.Fields[k];
      // Field rows count from the form's top. A Row of 2 lands on screen row 15, where the label
      // starts at column 25 and the value at column 71.
      const int row = 13 + field.Row;
      const std::string label = field.Label;
      EXPECT_EQ(backend.Cells(row, 25, 24 + static_cast<int>(label.size())), label);
      EXPECT_EQ(backend.AttrAt(row, 25), 0x1F);
      // The expected value is the default slot's decimal text padded with blanks to the field
      // width; for example, 7 in a two-cell field gives "7 ".
      std::string text = std::to_string(setup::DefaultColors.Slots[field.Slot]);
      text.resize(static_cast<std::size_t>(field.Width), ' ');
      EXPECT_EQ(backend.Cells(row, 71, 70 + field.Width), text);
      // The value attribute on the field's last cell and the form attribute right after it pin the
      // field's right edge.
      EXPECT_EQ(backend.AttrAt(row, 70 + field.Width), 0x70);
      EXPECT_EQ(backend.AttrAt(row, 71 + field.Width), 0x1F);
    }
    EXPECT_EQ(backend.Cells(13, 46, 57), " Set Colors ");
    // backend.Cursor() counts rows from 0, so 12 + Row is the first field's screen row 13 + Row.
    EXPECT_EQ(backend.Cursor().row, 12 + f.Fields[0].Row) << "editing the first field";
  }
}

// Each slot except the two DirectoryFixed ones must appear in exactly one form field, and those
// two appear in none.
TEST(ColorForms, TableHasEveryEditableSlotOnce) {
  std::vector<int> seen(setup::kColorSlotCount, 0);
  for (const setup::ColorForm& f : setup::ColorForms)
    for (int k = 0; k < f.Count; ++k) ++seen[f.Fields[k].Slot];
  for (int slot = 0; slot < setup::kColorSlotCount; ++slot)
    EXPECT_EQ(seen[slot], slot == setup::DirectoryFixed1 || slot == setup::DirectoryFixed2 ? 0 : 1) << slot;
}

TEST(ColorSetup, DefaultColorSetupRestoresEverySlotUnderATwoSecondNotice) {
  pc::HeadlessBackend backend;
  backend.RecordFrames(true);
  backend.Keys({kEnter, kEsc});  // "Default Color Setup", then leave
  RunScreen(backend, [] {
    setup::WorkingSettings.ColorTable.Slots.fill(99);
    setup::WorkingSettings.ColorTable.Pattern = 9;
    setup::RunColorSetupMenu();
    EXPECT_EQ(winlib::WindowCount(), 0);
  });
  // Every slot is reset, including the two fixed ones that no form edits, and Pattern goes from 9
  // to 5.
  EXPECT_EQ(setup::WorkingSettings.ColorTable.Slots, setup::DefaultColors.Slots);
  EXPECT_EQ(setup::WorkingSettings.ColorTable.Slots[setup::DirectoryFixed1], 4);
  EXPECT_EQ(setup::WorkingSettings.ColorTable.Slots[setup::DirectoryFixed2], 14);
  EXPECT_EQ(setup::WorkingSettings.ColorTable.Pattern, 5);
  EXPECT_EQ(backend.Clock(), 2000u) << "the notice's pauses are the only waiting";
  // Frames are recorded because the notice is gone once the menu closes, so the check looks for
  // both lines together in any one frame.
  bool shown = false;
  for (const std::string& frame : backend.Frames())
    shown |= frame.find("Changes Have Been Made") != std::string::npos &&
             frame.find("Please Save File At Main Menu") != std::string::npos;
  EXPECT_TRUE(shown);
}

// Opening the category menu and leaving it with Esc must give exactly the screen that pressing
// only Down gives, highlight and all.
TEST(ColorSetup, EscFromTheCategoryMenuGoesBackToTheKindMenuAsItWas) {
  pc::HeadlessBackend before, after;
  before.Key(kDown);
  after.Keys({kDown, kEnter, kEsc});
  RunUntilItWaits(before, [] { setup::RunColorKindMenu(); });
  RunUntilItWaits(after, [] { setup::RunColorKindMenu(); });
  EXPECT_EQ(after.Dump(), before.Dump());
}

TEST(ColorSetup, GoldenChartWithTheMenusForm) {
  pc::HeadlessBackend backend;
  backend.Key(kEnter);  // "Menus"
  RunUntilItWaits(backend, [] { setup::ShowColorChart(); });

  // Chart row b on screen row b + 4, number f in its colour on background b.
  for (int b = 0; b <= 7; ++b) {
    int col = 8;
    // Each chart cell is a blank, the number and two blanks, so it is 4 columns wide for 0 to 9
    // and 5 for 10 to 15.
    for (int f = 0; f <= 15; ++f) {
      const std::string cell = " " + std::to_string(f) + "  ";
      EXPECT_EQ(backend.Cells(b + 4, col, col + static_cast<int>(cell.size()) - 1), cell);
      // The check is made on col + 1, which holds the number's first digit. For example, b = 1 and
      // f = 14 expect attribute 0x1E.
      EXPECT_EQ(backend.AttrAt(b + 4, col + 1), (b << 4) | f);
      col += static_cast<int>(cell.size());
    }
    // Ten cells of 4 and six cells of 5 take 70 columns, so a row starting at column 8 ends with
    // col at 78.
    EXPECT_EQ(col, 78);
    // The word "Background" runs down column 3 from row 3 to row 12, one letter per row. Chart row
    // b shows its letter, two blanks and b.
    EXPECT_EQ(backend.Cells(b + 4, 3, 6), std::string(1, "ackgroun"[b]) + "  " + std::to_string(b));
  }
  EXPECT_EQ(backend.Cells(2, 31, 48), " Foreground Color ");
  EXPECT_EQ(backend.CharAt(3, 3), 'B');
  EXPECT_EQ(backend.CharAt(12, 3), 'd');
  EXPECT_NE(backend.Cells(14, 3, 20).find("Menus"), std::string::npos);
  EXPECT_EQ(backend.Cells(13, 24, 26), "┌──");
  EXPECT_EQ(backend.Cells(24, 78, 80), "──┘");
  EXPECT_EQ(backend.Cells(18, 25, 60), " Menu Highlight Bar Backgound Color ");
  // Counted from 0, this is screen row 14, column 71: the first value cell of a field on form row
  // 1.
  EXPECT_EQ(backend.Cursor().row, 13);
  EXPECT_EQ(backend.Cursor().column, 70);
  screens_test::ExpectGoldenScreen("color_chart_menus_form", backend.Dump());
}

TEST(ColorSetup, TypicalRequestFromTheMainMenuToTheFile) {
  TempDir dir;
  {
    pc::HeadlessBackend first;  // creates QL3.DAT from the defaults
    first.Keys({'x', kEsc});
    EXPECT_EQ(pc::RunProgram(first, setup::SetupProgram), 0);
  }
  // The record written from the defaults is the baseline for the byte-by-byte comparison below.
  const setup_test::Bytes before = setup_test::ReadBytes("QL3.DAT");
  ASSERT_EQ(before.size(), setup::kRecordSize);

  pc::HeadlessBackend backend;
  backend.Key(kEnter);                         // Choose Colors
  backend.Keys({kDown, kEnter});               // Custom Color Setup
  backend.Keys({kDown, kEnter});               // Program Colors
  backend.Key(kEnter);                         // Menus
  backend.Keys({kDown, kDown, kDown, '4', kEsc});  // " Menu Highlight Bar Backgound Color ": 4
  backend.Keys({kEsc, kEsc, kEsc});            // out of the colour menus
  backend.Keys({kDown, kDown, kDown, kEnter});  // Save Setup Info
  backend.Key(kEsc);                           // Quit
  EXPECT_EQ(pc::RunProgram(backend, setup::SetupProgram), 0);
  EXPECT_TRUE(backend.ScriptEmpty());

  const setup_test::Bytes after = setup_test::ReadBytes("QL3.DAT");
  ASSERT_EQ(after.size(), setup::kRecordSize);
  // Byte 521 alone is expected to change. Every other byte from the colour slots to the record's
  // end must match the baseline.
  EXPECT_EQ(after[521], 4);
  for (std::size_t i = setup::offset::kColorSlots; i < setup::kRecordSize; ++i)
    if (i != 521) {
      EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
  // The saved bytes are decoded through a RecordBytes view; the titles and marks confirm that the
  // rest of the record still decodes as before.
  const setup::SetupRecord saved = setup::DecodeRecord(*reinterpret_cast<const setup::RecordBytes*>(after.data()));
  EXPECT_EQ(saved.FileTitle, " Quorlan Version 3.0 Data File ");
  EXPECT_EQ(saved.SchemeTitle, " Custom Color Program File ");
  EXPECT_EQ(saved.FileMark1, 9);
  EXPECT_EQ(saved.FileMark2, 10);
  EXPECT_EQ(saved.FileMark3, 90);
}

}  // namespace
