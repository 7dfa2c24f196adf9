// Code page 437: the glyph of every character code, as Unicode.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// The Unicode code point drawn for a screen character. 00h and 20h are
// blank; 01h-1Fh and 7Fh are the PC's pictures (smiley, hearts, arrows, ...).
char32_t Cp437ToUnicode(std::uint8_t code);
// The same as UTF-8.
const char* Cp437Utf8(std::uint8_t code);
// The code page 437 code for a Unicode code point, or -1 when it has none.
int UnicodeToCp437(char32_t code_point);
// A plain ASCII stand-in, for terminals that cannot show the glyph.
char Cp437Ascii(std::uint8_t code);

}  // namespace pc
