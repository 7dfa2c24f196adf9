/*
 * Takes a document from standard input when input is a pipe, socket or regular file, then puts the
 * controlling terminal in its place for the keys. Reading must finish before
 * KeysFromControllingTerminal replaces descriptor 0.
 */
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
  // Terminals and devices such as /dev/null are character devices, so they do not count.
  return fstat(STDIN_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode));
}

std::string ReadStandardInput(std::deque<std::string>& blocks, std::size_t most_bytes, std::size_t most_lines) {
  constexpr std::size_t kBlock = 1 << 16;
  std::size_t bytes = 0, line_ends = 0;
  char chunk[kBlock];
  // Limits are checked between reads, so the line count can run past most_lines within the last
  // read.
  while (bytes < most_bytes && line_ends <= most_lines) {
    // A pipe hands over what was written, however little: the pieces are
    // gathered into whole blocks.
    if (blocks.empty() || blocks.back().size() >= kBlock) blocks.emplace_back();
    // room keeps each block at most kBlock and the total at most most_bytes.
    const std::size_t room = std::min(kBlock - blocks.back().size(), most_bytes - bytes);
    const ssize_t got = read(STDIN_FILENO, chunk, room);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::string("cannot read standard input: ") + std::strerror(errno);
    if (got == 0) break;
    line_ends += static_cast<std::size_t>(std::count(chunk, chunk + got, '\n'));
    blocks.back().append(chunk, static_cast<std::size_t>(got));
    bytes += static_cast<std::size_t>(got);
  }
  // Drops the empty block opened just before the read that hit end of file.
  if (!blocks.empty() && blocks.back().empty()) blocks.pop_back();
  return {};
}

std::string KeysFromControllingTerminal() {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return std::string("no terminal for the keys: /dev/tty: ") + std::strerror(errno);
  const bool moved = dup2(tty, STDIN_FILENO) == STDIN_FILENO;
  // errno is saved because close may overwrite it.
  const int error = errno;
  close(tty);
  if (!moved) return std::string("no terminal for the keys: ") + std::strerror(error);
  return {};
}

}  // namespace pc
