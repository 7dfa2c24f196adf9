// Numbers typed into the colour forms and the pattern screen: held as text
// of up to two characters while the form is open, converted when it is left.
#pragma once

#include <cstdint>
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

}  // namespace setup
