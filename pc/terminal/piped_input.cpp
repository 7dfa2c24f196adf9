#include "pc/terminal/piped_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pc {

bool InputIsDocument() {
  struct stat st{};
  return fstat(STDIN_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode));
}

std::string ReadStandardInput(std::string& bytes, std::size_t most_bytes, std::size_t most_lines) {
  std::size_t line_ends = 0;
  char chunk[1 << 16];
  while (bytes.size() < most_bytes && line_ends <= most_lines) {
    const ssize_t got = read(STDIN_FILENO, chunk, std::min(sizeof chunk, most_bytes - bytes.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::string("cannot read standard input: ") + std::strerror(errno);
    if (got == 0) break;
    line_ends += static_cast<std::size_t>(std::count(chunk, chunk + got, '\n'));
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return {};
}

std::string KeysFromControllingTerminal() {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return std::string("no terminal for the keys: /dev/tty: ") + std::strerror(errno);
  const bool moved = dup2(tty, STDIN_FILENO) == STDIN_FILENO;
  const int error = errno;
  close(tty);
  if (!moved) return std::string("no terminal for the keys: ") + std::strerror(error);
  return {};
}

}  // namespace pc
