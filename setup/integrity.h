// The integrity check of qlsetup's own program file.
#pragma once

#include <cstdint>
#include <string_view>

namespace setup {

// The exit code of a program that stops because its file is damaged.
inline constexpr std::uint16_t kDamagedProgramExitCode = 1;

// Takes the checksum of the program's own file and compares it with the
// stamp the build wrote into it. A file that is damaged, unstamped or cannot
// be read stops the program with one line saying so, before it has written
// anything.
void CheckProgramIntegrity();
// The same for a given program file.
void CheckProgramFile(std::string_view file_name);

}  // namespace setup
