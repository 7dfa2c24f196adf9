// The terminal's size, and the hold while it is smaller than the PC's screen.
//
// A terminal smaller than the screen holds the program: its clock stands
// still meanwhile, so a notice that is due to stay three seconds still stays
// three seconds once the user can see it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/memory.h"

namespace pc::terminal {

class TerminalSize {
 public:
  // What a fresh look at the terminal found.
  struct Change {
    bool resized = false;   // rows or columns differ from before
    bool released = false;  // it was too small and now holds the screen
  };

  // At the start: the size the terminal's entry gives, nothing held.
  void Start(int rows, int columns);
  // Asks the terminal on `fd` for its size (an answer of nothing is ignored)
  // and starts or ends the hold.
  Change Update(int fd);

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  bool TooSmall() const { return too_small_; }

  // The program's clock: the host's, less the time spent held.
  std::uint64_t Now() const;

  // The request to enlarge, wrapped at blanks to fit however small the
  // terminal is.
  std::vector<std::string> RequestLines() const;

 private:
  int rows_ = kScreenRows, columns_ = kScreenColumns;
  bool too_small_ = false;
  std::uint64_t held_since_ = 0;
  std::uint64_t held_total_ = 0;
};

}  // namespace pc::terminal
