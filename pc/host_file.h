// Host files named by the user as they stand, outside the DOS name rules.
#pragma once

#include <string>

namespace pc {

// What keeps a file from being read, in a few words ("No such file or
// directory", "Permission denied", "Is a directory", "not a regular file"),
// or an empty text when it can be read. Asked before the program starts, so
// that a wrong name is reported before the terminal is taken.
std::string HostFileProblem(const std::string& path);

}  // namespace pc
