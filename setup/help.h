// The help key: what F1 shows while a field is being edited.
#pragma once

namespace setup {

// Shows the help window over the lower part of the screen until a key is
// pressed, then returns with the window stack, the cursor position and
// CurrentAttr as they were, so the field that called it goes on unchanged.
// The setup utility has no help texts, so the window always says so.
void ShowHelp();

// Opens the help window: rows 15-24, the full width, white on blue, single
// line border. The cursor goes to its first text cell.
void OpenHelpWindow();

}  // namespace setup
