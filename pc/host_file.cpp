#include "pc/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc {
namespace {

// Opens a host file for reading, but only a regular one, and without ever
// waiting (a FIFO with no writer, a terminal, a device). Returns the
// descriptor, or -1 with errno set; a file that is there but is no regular
// file gives -1 with `special` set (errno EISDIR for a directory, EACCES for
// anything else). The DOS open refuses the same files with DOS codes; this
// one keeps errno, for the one-line message before the terminal is taken.
int OpenRegularFile(const std::string& path, bool& special) {
  special = false;
  // Without O_NONBLOCK a FIFO would wait here for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    special = true;
    errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    return -1;
  }
  return fd;
}

}  // namespace

std::string HostFileProblem(const std::string& path) {
  if (path.empty()) return std::strerror(ENOENT);
  bool special = false;
  const int fd = OpenRegularFile(path, special);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  if (special && errno != EISDIR) return "not a regular file";
  return std::strerror(errno);
}

}  // namespace pc
