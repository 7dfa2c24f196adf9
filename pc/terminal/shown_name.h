// A name as it may be shown on the terminal, in a message.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// `name` with everything that could drive the terminal written out instead:
// control characters as \n, \t, \r or \033-style octal escapes, bytes that
// are not a character of the locale's set as octal escapes, and a backslash
// doubled, so that a file name or an argument can neither retitle the
// terminal nor make it answer. Printable characters stay as they are.
std::string ShownName(std::string_view name);

}  // namespace pc
