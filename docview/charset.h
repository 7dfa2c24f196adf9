// How the viewer shows text that is not in the PC character set: a document
// in UTF-8, a file name from the host.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace docview {

// Appends the screen characters that show a Unicode character: its code
// page 437 code, or for the common typographic characters that have none
// (single and double quotation marks, en and em dash, ellipsis) a plain
// stand-in. False, with nothing appended, when it cannot be shown.
bool AppendShown(char32_t code_point, std::string& out);

// A host file name as screen characters: UTF-8 where it is, and '?' for a
// byte or a character that cannot be shown.
std::string ScreenName(std::string_view host_name);

// The text as it fits in `width` cells: whole, or its end after "..." (the
// stand-in for the ellipsis).
std::string ShortenedFromLeft(std::string_view text, std::size_t width);

}  // namespace docview
