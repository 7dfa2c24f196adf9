// The run-time error reporter: qlsetup's first link in its exit chain. When
// the program ends by a run-time error or a user break, it writes one line
// on the console saying what happened, and where.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/counted_string.h"

namespace setup {

// The module's start-up: joins the exit chain after the window library, so
// that its handler runs first.
void InitErrorReporter();
// The exit handler. A run-time error gives "<message> at SSSS:OOOO", a user
// break "User break", a normal end nothing. The exit code is left as the
// program ended with it: the error number, 255 after a break, 0 after a
// normal end.
void ReportRunError();

// The words for a run-time error number; "Unknown error N" for a number
// without an entry.
std::string RunErrorMessage(std::uint16_t code);
// value in upper-case hexadecimal, at least one digit, padded with zeros to
// width.
pc::CountedString<255> HexDigits(std::uint32_t value, int width);

// Ends the program with exit_code and one line of explanation, written on
// the way out like the report of a run-time error (so that it stays readable
// once the screen has been given back). For a fault that is not a run-time
// error, such as a damaged program file.
[[noreturn]] void StopProgram(std::string_view line, std::uint16_t exit_code);

}  // namespace setup
