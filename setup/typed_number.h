// Numbers typed into the colour forms and the pattern screen: held as text
// of up to two characters while the form is open, converted when it is left.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "pc/counted_string.h"

namespace setup {

// The value as the number reader takes it: leading blanks skipped, an
// optional "+" or "-", then decimal digits or "$" and hexadecimal digits.
// An empty text, or one with anything else left over, gives 0. Only the low
// 8 bits are returned; no range is checked, so "-1" gives 255.
std::uint8_t TypedNumber(std::string_view text);

// A stored number as the field first shows it: decimal, no leading blanks,
// cut to the field's two characters (so 255 shows as "25").
pc::CountedString<2> NumberText(int value);

// Where a number field stands in the current text window, and its width.
struct NumberField {
  int Column;
  int Row;
  int Width;
};

// Runs a form of number fields over the line input's form state until it is
// left: FieldIndex starts at 1, Up on the first field edits it again, Enter
// or Down on the last leaves the form, and Esc, PgUp and PgDn leave it at
// once. texts[k] is field k's text, kept as edited however the form is left.
void EditNumberFields(std::span<const NumberField> fields, int foreground, int background,
                      std::span<pc::CountedString<2>> texts);

}  // namespace setup
