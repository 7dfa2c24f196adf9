/*
 * Keeps the terminal's rows and columns and holds the program's clock while the terminal is
 * smaller than kScreenRows by kScreenColumns. Start sets the size and clears the hold. Update
 * re-reads the size, starts a hold on entering too-small and adds its length to held_total_ on
 * leaving. Now subtracts all held time, a hold still running included, from the monotonic clock.
 */
#include "pc/terminal/size.h"

#include <sys/ioctl.h>

#include <string_view>

#include "pc/terminal/clock.h"

namespace pc::terminal {

void TerminalSize::Start(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  too_small_ = false;
  held_total_ = 0;
}

TerminalSize::Change TerminalSize::Update(int fd) {
  Change change;
  winsize ws{};
  // An answer of zero rows or columns keeps the previous size.
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    if (ws.ws_row != rows_ || ws.ws_col != columns_) {
      rows_ = ws.ws_row;
      columns_ = ws.ws_col;
      change.resized = true;
    }
  }
  const bool small = rows_ < kScreenRows || columns_ < kScreenColumns;
  const std::uint64_t now = MonotonicMs();
  // held_since_ is set only on the step into too-small, so repeated Updates while small do not
  // move it.
  if (small && !too_small_) held_since_ = now;
  if (!small && too_small_) {
    held_total_ += now - held_since_;
    change.released = true;
  }
  too_small_ = small;
  return change;
}

std::uint64_t TerminalSize::Now() const {
  const std::uint64_t now = MonotonicMs();
  // Example: 2000 ms held before and held again since 500 ms ago gives now - 2500.
  return now - held_total_ - (too_small_ ? now - held_since_ : 0);
}

std::vector<std::string> TerminalSize::RequestLines() const {
  const std::string request = "Please enlarge the terminal to at least 80 x 25 (now " + std::to_string(columns_) +
                              "x" + std::to_string(rows_) + ")";
  std::vector<std::string> lines;
  std::string_view rest = request;
  while (!rest.empty() && static_cast<int>(lines.size()) < rows_) {
    const std::size_t width = static_cast<std::size_t>(columns_ > 0 ? columns_ : 1);
    std::size_t take = rest.size();
    if (take > width) {
      const std::size_t blank = rest.rfind(' ', width);
      // A break at column 0 or no blank within the width cuts the word at the width, so each line
      // makes progress.
      take = blank == std::string_view::npos || blank == 0 ? width : blank;
    }
    lines.emplace_back(rest.substr(0, take));
    rest.remove_prefix(take);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  return lines;
}

}  // namespace pc::terminal
