// Host files named by the user as they stand, outside the DOS name rules.
#pragma once

#include <string>

namespace pc {

// Opens a host file for reading, but only a regular one, and without ever
// waiting (a FIFO with no writer, a terminal, a device). Returns the
// descriptor, or -1 with errno set; a file that is there but is no regular
// file gives -1 with `special` set (errno EISDIR for a directory, EACCES for
// anything else).
int OpenRegularFile(const std::string& path, bool& special);

// What keeps a file from being read, in a few words ("No such file or
// directory", "Permission denied", "Is a directory", "not a regular file"),
// or an empty text when it can be read. Asked before the program starts, so
// that a wrong name is reported before the terminal is taken.
std::string HostFileProblem(const std::string& path);

}  // namespace pc
