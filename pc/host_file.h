// Host files: the one rule for opening a file, and files named by the user
// as they stand, outside the DOS name rules.
#pragma once

#include <sys/stat.h>

#include <string>

namespace pc {

// Only regular files are files. Opens an existing one without ever waiting
// (on a FIFO with no writer, a terminal, a device): what the name stands for
// is looked at before the open, since opening a device may set it going, and
// again through the descriptor, since the entry may change in between.
// `access` is O_RDONLY, O_WRONLY or O_RDWR. Returns the descriptor (close on
// exec, reads and writes blocking again), or -1 with errno set; a name that
// leads to anything but a regular file gives -1 with `special` set (errno
// EISDIR for a directory, EACCES for anything else).
int OpenRegularFile(const std::string& path, int access, bool& special);

// What keeps a file from being read, in a few words ("No such file or
// directory", "Permission denied", "Is a directory", "not a regular file"),
// or an empty text when it can be read. Asked before the program starts, so
// that a wrong name is reported before the terminal is taken.
std::string HostFileProblem(const std::string& path);

// The read-only attribute of DOS is the file's mode: an entry without any
// write permission bit may not be written, whoever asks (root included).
inline bool ReadOnlyEntry(const struct stat& st) { return (st.st_mode & 0222) == 0; }

}  // namespace pc
