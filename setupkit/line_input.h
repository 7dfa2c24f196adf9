// The line input field: a one-line field the user types into.
//
// ShowField draws a field with its text; EditField lets the user edit one
// field and returns the edited text. A form of several fields is run by its
// caller in a loop over FieldIndex; EditField steers that loop through the
// form state below. Column and row are relative to the current text window,
// that is to the inside of the window the caller has opened.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/counted_string.h"

namespace setupkit {

// The form state shared with the callers.
// The field the form is on. Enter and Down add 1, Up subtracts 1.
extern std::int16_t FieldIndex;
// The form is to be left: set by Esc, PgUp and PgDn (and by callers when
// FieldIndex runs past their last field); cleared when an edit starts.
extern bool FieldsDone;
// The last edit ended with Esc; cleared when an edit starts.
extern bool FieldEscape;

// The field takes the PC's characters from 80h on as well as printable
// ASCII (the viewer's find prompt); the setup forms' fields, whose texts
// go to QL3.DAT, take ASCII only. A typed character a field does not take
// is refused with a bell.
extern bool FieldTakesPcCharacters;

// What F1 runs while a field is edited. The kit has no help texts of its
// own; the program installs its help screen at start-up. The routine must
// return with the window stack, cursor position and CurrentAttr as they were.
using HelpProc = void (*)();
extern HelpProc HelpRoutine;

// The module's start-up: clears the form state (fields take ASCII only)
// and installs the help routine (none: F1 does nothing).
void InitLineInput(HelpProc help);

// The field cursor: scan lines 12-13 on monochrome equipment, 6-7 otherwise,
// the same in insert and overwrite mode.
void ShowFieldCursor();
void HideFieldCursor();

// Draws the text at (column, row) in the colours, padded with blanks to
// width cells; a longer text is written whole. The colours stay set.
void ShowField(int column, int row, int width, int foreground, int background, std::string_view text);

// Edits a field of width cells starting with `initial` and returns the text
// (at most width characters) whatever key ended the edit, Esc included.
// Editing starts in insert mode; Ins switches the mode for this edit only.
// Afterwards CurrentAttr is light grey on black.
pc::String255 EditField(int column, int row, int width, int foreground, int background, std::string_view initial);

}  // namespace setupkit
