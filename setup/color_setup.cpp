/*
 * Runs the colour part of setup. A small menu restores the defaults or goes on to a second menu,
 * which offers the desktop pattern or the program colours. The program colours start with a
 * full-screen chart of every foreground on every background, then a category menu whose items open
 * one of nine forms. Each form is a ColorForm: a list of ColorField entries giving a label, an
 * inside row, a slot of WorkingSettings.ColorTable and a field width. RunColorForm shows the slot
 * values, lets EditNumberFields edit them, and writes every field back. Windows are paired across
 * calls: EditProgramColors closes the chart that ShowColorChart opened.
 */
#include "setup/color_setup.h"

#include <array>

#include "setup/colours.h"
#include "setup/main_menu.h"
#include "setup/pattern_grid.h"
#include "setup/settings.h"
#include "setup/typed_number.h"
#include "setupkit/line_input.h"
#include "setupkit/screen_kit.h"
#include "winlib/console.h"
#include "winlib/menu.h"
#include "winlib/windows.h"

namespace setup {

namespace {

// Rows leave gaps between groups of fields. A width of 1 takes one digit, as for the background
// slots; a width of 2 lets a foreground reach 15.
constexpr ColorField kMenusForm[] = {
    {" Menu Background Color ", 1, MenuBackground, 1},
    {" Menu Foreground Text Color ", 2, MenuText, 2},
    {" Menu Border Color ", 3, MenuBorder, 2},
    {" Menu Highlight Bar Backgound Color ", 5, MenuBarBackground, 1},
    {" Menu Highlight Bar Text Color  ", 6, MenuBarText, 2},
    {" Menu First Letter Highlight Color ", 8, MenuLetter, 2},
    {" Menu First Letter Background Color ", 9, MenuLetterBackground, 1},
};
constexpr ColorField kHelpForm[] = {
    {" Help Window Background Color ", 1, HelpBackground, 1},
    {" Help Window Border Color     ", 3, HelpBorder, 2},
    {" Help Window Text Color ", 5, HelpText, 2},
};
constexpr ColorField kInputForm[] = {
    {"Input Window Background Color ", 1, InputBackground, 1},
    {"Input Window Border Color ", 3, InputBorder, 2},
    {"Input Window Text Color ", 5, InputText, 2},
    {"Input Window Highlight Background Color ", 7, InputHighlightBackground, 1},
    {"Input Window Highlight Text Color ", 9, InputHighlightText, 2},
};
constexpr ColorField kOutputForm[] = {
    {"Output Window Background Color ", 1, OutputBackground, 1},
    {"Output Window Border Color ", 3, OutputBorder, 2},
    {"Output Window Text Color ", 5, OutputText, 2},
    {"Output Window Highlight Background Color ", 7, OutputHighlightBackground, 1},
    {"Output Window Highlight Text Color ", 9, OutputHighlightText, 2},
};
constexpr ColorField kInfoForm[] = {
    {"Info Window Background Color ", 1, InfoBackground, 1},
    {"Info Window Border Color ", 3, InfoBorder, 2},
    {"Info Window Text Color ", 5, InfoText, 2},
};
// Slots 25 and 27 belong to the file directory too, but no form offers them.
constexpr ColorField kDirectoryForm[] = {
    {"File Directory Border Color ", 1, DirectoryBorder, 1},
    {"File Directory Background Color ", 3, DirectoryBackground, 1},
    {"File Directory Foreground Color ", 5, DirectoryForeground, 2},
    {"File Directory Highlight Foreground Color ", 7, DirectoryHighlightForeground, 2},
    {"File Directory Highlight Background Color ", 9, DirectoryHighlightBackground, 1},
};
constexpr ColorField kCalculatorForm[] = {
    {"Calculator Background Color    ", 1, CalculatorBackground, 1},
    {"Calculator Text & Border Color ", 3, CalculatorTextBorder, 2},
};
constexpr ColorField kFileSaveForm[] = {
    {"File Save Window Background Color ", 1, FileSaveBackground, 1},
    {"File Save Window Foreground Color ", 3, FileSaveForeground, 2},
    {"File Save Window Highlight Background Color  ", 5, FileSaveHighlightBackground, 1},
    {"File Save Window Highlight Text Color", 7, FileSaveHighlightText, 2},
};
constexpr ColorField kErrorForm[] = {
    {"Error Message Background Color ", 1, ErrorBackground, 1},
    {"Error Message Text Color ", 3, ErrorText, 2},
};

// The longest form, the menus', has seven fields.
constexpr std::size_t kMaxColorFields = 7;

// Building each form from an array takes its count from the array's own size. The static_assert
// stops any form longer than the arrays RunColorForm reserves.
template <std::size_t N>
constexpr ColorForm Form(const ColorField (&fields)[N]) {
  static_assert(N <= kMaxColorFields);
  return ColorForm{fields, static_cast<int>(N)};
}

// The fields stand in this inside column of the form window, in black on
// light grey.
constexpr int kFieldColumn = 47;
// Black on light grey, passed both to ShowField and to EditNumberFields, so a field looks the same
// whether it is shown or being edited.
constexpr int kFieldForeground = 0;
constexpr int kFieldBackground = 7;

// The box the forms open over, below the chart.
constexpr int kFormRow = 13, kFormColumn = 24, kFormHeight = 12, kFormWidth = 57;

}  // namespace

// The order must match the items of CategoryMenu, because menu item k opens ColorForms[k - 1]:
// item 1 is the menus' form, item 9 the error messages'.
const ColorForm ColorForms[kColorFormCount] = {
    Form(kMenusForm),     Form(kHelpForm),     Form(kInputForm),       Form(kOutputForm), Form(kInfoForm),
    Form(kDirectoryForm), Form(kCalculatorForm), Form(kFileSaveForm), Form(kErrorForm),
};

// RunMenu returns with Current set. 1 resets and 2 goes deeper, and the loop then shows the menu
// again in the same window. Any other value closes the window and returns.
void RunColorSetupMenu() {
  winlib::OpenWindow({.row = 10, .column = 36, .height = 4, .width = 30,
      .interior_attr = ComposeAttr(kBlack, kLightGrey), .frame_attr = ComposeAttr(kBlack, kLightGrey),
      .style = winlib::FrameStyle::kSingle, .shadow_attr = ComposeAttr(kLightGrey, kBlack), .shadow = 2});
  for (;;) {
    winlib::RunMenu(ColorSetupMenu);
    switch (ColorSetupMenu.Current) {
      case 1:
        ResetColorsToDefault();
        break;
      case 2:
        RunColorKindMenu();
        break;
      default:
        winlib::CloseWindow();
        winlib::HideCursor();
        return;
    }
  }
}

void ShowChangesNotice() {
  winlib::OpenWindow({.row = 19, .column = 25, .height = 4, .width = 35, .interior_attr = ComposeAttr(kWhite, kRed),
      .frame_attr = ComposeAttr(kWhite, kRed), .style = winlib::FrameStyle::kDouble});
  winlib::WriteCenteredInWindow(1, "   Changes Have Been Made ");
  winlib::WriteCenteredInWindow(2, " Please Save File At Main Menu ");
  winlib::PauseMs(1500);
}

void ResetColorsToDefault() {
  ShowChangesNotice();
  // Only the working copy changes while the notice stands; saving is left to the main menu.
  WorkingSettings.ColorTable.Slots = DefaultColors.Slots;
  WorkingSettings.ColorTable.Pattern = DefaultColors.Pattern;
  winlib::PauseMs(500);
  winlib::CloseWindow();
}

// The same loop as RunColorSetupMenu. Its window opens two rows lower and two columns further
// right than that menu's window, so the two overlap in steps.
void RunColorKindMenu() {
  winlib::OpenWindow({.row = 12, .column = 38, .height = 4, .width = 30,
      .interior_attr = ComposeAttr(kBlack, kLightGrey), .frame_attr = ComposeAttr(kBlack, kLightGrey),
      .style = winlib::FrameStyle::kSingle, .shadow_attr = ComposeAttr(kLightGrey, kBlack), .shadow = 2});
  for (;;) {
    winlib::RunMenu(ColorKindMenu);
    switch (ColorKindMenu.Current) {
      case 1:
        PickBackgroundPattern();
        break;
      case 2:
        ShowColorChart();
        break;
      default:
        winlib::CloseWindow();
        winlib::HideCursor();
        return;
    }
  }
}

void ShowColorChart() {
  winlib::HideCursor();
  winlib::OpenWindow({.row = 1, .column = 1, .height = 25, .width = 80, .interior_attr = ComposeAttr(kWhite, kBlack),
      .frame_attr = ComposeAttr(kWhite, kBlack), .style = winlib::FrameStyle::kSingle});

  // Every number in its own colour on the row's background; a number in the
  // background's own colour cannot be seen, which is the point.
  for (int b = 0; b <= 7; ++b) {
    // Row b + 3 holds background b. Each entry is a blank, the number and two blanks, so numbers 0
    // to 9 take 4 cells and 10 to 15 take 5: 40 + 30 = 70 cells from column 7.
    winlib::SetBackground(b);
    setupkit::PlaceCursor(7, b + 3);
    for (int f = 0; f <= 15; ++f) {
      winlib::SetForeground(f);
      winlib::WriteText(' ');
      winlib::WriteText(f);
      winlib::WriteText("  ");
    }
  }

  winlib::WriteInWindow(1, 30, " Foreground Color ");
  // The word runs down column 2, one letter a row, with each background's number beside the letter
  // on that background's chart row (row 3 for 0).
  static constexpr const char* kBackgroundColumn[] = {"B",    "a  0", "c  1", "k  2", "g  3",
                                                      "r  4", "o  5", "u  6", "n  7", "d"};
  for (int i = 0; i < 10; ++i) winlib::WriteInWindow(i + 2, 2, kBackgroundColumn[i]);

  // The chart stays open under the forms; EditProgramColors closes it on leaving.
  EditProgramColors();
}

void EditProgramColors() {
  winlib::HideCursor();
  // Only the form box is drawn here, without opening a window, so the box stands ready; each form
  // then opens its own window over the same place.
  winlib::DrawFrame({.row = kFormRow, .column = kFormColumn, .height = kFormHeight, .width = kFormWidth,
      .interior_attr = ComposeAttr(kWhite, kBlue), .frame_attr = ComposeAttr(kWhite, kBlue),
      .style = winlib::FrameStyle::kSingle});
  winlib::OpenWindow({.row = 13, .column = 2, .height = 11, .width = 20,
      .interior_attr = ComposeAttr(kLightGrey, kBlue), .frame_attr = ComposeAttr(kWhite, kBlue),
      .style = winlib::FrameStyle::kSingle});
  for (;;) {
    winlib::RunMenu(CategoryMenu);
    const int form = CategoryMenu.Current;
    // The bound also keeps ColorForms[form - 1] in range.
    if (form >= 1 && form <= kColorFormCount) {
      RunColorForm(form);
    } else {
      winlib::CloseWindow();  // the category menu
      winlib::CloseWindow();  // the chart
      return;
    }
  }
}

void RunColorForm(int form) {
  // form counts from 1, as the menu items do.
  const ColorForm& f = ColorForms[form - 1];

  winlib::OpenWindow({.row = kFormRow, .column = kFormColumn, .height = kFormHeight, .width = kFormWidth,
      .interior_attr = ComposeAttr(kWhite, kBlue), .frame_attr = ComposeAttr(kWhite, kBlue),
      .style = winlib::FrameStyle::kSingle});
  winlib::WriteOnFrame(2, ComposeAttr(kWhite, kBlue), " Set Colors ");
  winlib::ShowCursor();

  // These arrays are sized for the longest form; only the first Count entries are filled, and
  // spans of that length go to the editor.
  std::array<NumberField, kMaxColorFields> fields;
  std::array<pc::CountedString<2>, kMaxColorFields> texts;
  for (int k = 0; k < f.Count; ++k) {
    const ColorField& field = f.Fields[k];
    fields[k] = NumberField{kFieldColumn, field.Row, field.Width};
    // The slot's value as text, two characters at most, which is enough for the widest field.
    texts[k] = NumberText(WorkingSettings.ColorTable.Slots[field.Slot]);
    winlib::WriteInWindow(field.Row, 1, field.Label);
    setupkit::ShowField(kFieldColumn, field.Row, field.Width, kFieldForeground, kFieldBackground, texts[k]);
  }

  const auto count = static_cast<std::size_t>(f.Count);
  EditNumberFields(std::span(fields).first(count), kFieldForeground, kFieldBackground,
                   std::span(texts).first(count));
  // FieldsDone is shared setupkit state; clearing it here lets the next form start with it false.
  setupkit::FieldsDone = false;
  winlib::HideCursor();

  // Leaving a form is never a cancel: what each field shows is what it holds.
  for (int k = 0; k < f.Count; ++k) WorkingSettings.ColorTable.Slots[f.Fields[k].Slot] = TypedNumber(texts[k]);

  winlib::CloseWindow();
  winlib::HideCursor();
}

}  // namespace setup
