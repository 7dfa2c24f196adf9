/*
 * Loads the terminfo entry for a terminal type, checks it for a cursor-addressing string, and
 * frees the entry again before reporting which case held.
 */
#include "pc/terminal_info.h"

#include <ncurses.h>
#include <term.h>
#include <unistd.h>

namespace pc::terminal {

TermCheck CheckTermType(const char* term) {
  int error = 0;
  if (setupterm(term, STDOUT_FILENO, &error) != OK) return TermCheck::kUnknown;
  char* cup = tigetstr("cup");
  bool can_address = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return can_address ? TermCheck::kUsable : TermCheck::kCannotAddress;
}

}  // namespace pc::terminal
