// Colour configuration: restore the built-in scheme, or change the package's
// colours one by one in small forms beside a chart of every colour pair.
// Changes go into WorkingSettings.ColorTable only; the file follows on
// "Save Setup Info".
#pragma once

#include <cstdint>

namespace setup {

// One field of a colour form: its label and field stand on an inside row of
// the form window (label from column 1, field from column 47), and it edits
// one colour slot, one or two characters wide.
struct ColorField {
  const char* Label;
  std::int16_t Row;
  std::int16_t Slot;
  std::int16_t Width;
};

struct ColorForm {
  const ColorField* Fields;
  int Count;
};

inline constexpr int kColorFormCount = 9;
// Form k (1..9, the items of CategoryMenu) is ColorForms[k - 1]. The labels
// are shown exactly as stored, blanks included.
extern const ColorForm ColorForms[kColorFormCount];

// "Choose Colors" of the main menu.
void RunColorSetupMenu();
// "Default Color Setup": every slot and the pattern back to DefaultColors,
// under a notice that stays two seconds.
void ResetColorsToDefault();
// Opens the notice and waits 1.5 seconds; the window stays open.
void ShowChangesNotice();
// "Custom Color Setup": the desktop pattern, or the program colours.
void RunColorKindMenu();
// The chart of every foreground on every background, then the forms.
void ShowColorChart();
// The category menu over the chart; closes the chart window when left.
void EditProgramColors();
// Runs form k (1..9); every field is stored however the form was left.
void RunColorForm(int form);

}  // namespace setup
