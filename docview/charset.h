// How the viewer shows text that is not in the PC character set: a document
// in UTF-8, a file name from the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace docview {

// The glyph that stands for a character nothing else can show: the PC's
// small square (FEh), as a missing glyph looks on most screens.
inline constexpr char kNoGlyph = '\xFE';

// Appends the screen characters that show a Unicode character: its code
// page 437 code, or a stand-in for one that has none: the typographic
// characters (quotation marks, dashes, ellipsis) as plain ones, © (C),
// ® (R), ™ TM, € EUR, OE and oe, β as ß, and a Latin letter with a
// diacritic as its base letter (ł l, ř r, Š S). False, with nothing
// appended, when it cannot be shown.
bool AppendShown(char32_t code_point, std::string& out);

// The same for a document shown whatever it holds: a combining mark, a
// zero-width character or a soft hyphen adds nothing, and a character
// without a glyph or a stand-in shows as kNoGlyph.
void AppendShownOrMark(char32_t code_point, std::string& out);

// The character a Windows-1252 byte stands for; ISO 8859-1 is the same
// without 80h-9Fh. A byte that code page leaves unassigned stays as it is.
char32_t Windows1252ToUnicode(std::uint8_t byte);

// A host file name as screen characters: UTF-8 where it is, and '?' for a
// byte or a character that cannot be shown.
std::string ScreenName(std::string_view host_name);

// The text as it fits in `width` cells: whole, or its end after "..." (the
// stand-in for the ellipsis).
std::string ShortenedFromLeft(std::string_view text, std::size_t width);

}  // namespace docview
