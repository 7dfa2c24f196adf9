#include "pc/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc {
namespace {

// Why an entry is no file, as errno: a directory is EISDIR, a device, pipe
// or socket EACCES (a read would block, or answer with bytes that are no
// file's); 0 for a regular file.
int NotAFile(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : EACCES;
}

}  // namespace

int OpenRegularFile(const std::string& path, int access, bool& special) {
  special = false;
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && NotAFile(st) != 0) {
    special = true;
    errno = NotAFile(st);
    return -1;
  }
  // Without O_NONBLOCK a FIFO put there since would wait here for a writer;
  // one without a reader answers a write open with ENXIO.
  const int fd = ::open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENXIO) {
      special = true;
      errno = EACCES;
    }
    return -1;
  }
  int err = fstat(fd, &st) != 0 ? errno : 0;
  if (err == 0 && NotAFile(st) != 0) {
    special = true;
    err = NotAFile(st);
  }
  if (err != 0) {
    ::close(fd);
    errno = err;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string HostFileProblem(const std::string& path) {
  if (path.empty()) return std::strerror(ENOENT);
  bool special = false;
  const int fd = OpenRegularFile(path, O_RDONLY, special);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  if (special && errno != EISDIR) return "not a regular file";
  return std::strerror(errno);
}

}  // namespace pc
