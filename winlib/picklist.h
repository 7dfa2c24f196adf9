// The scrolling pick list: a long list of one-line texts in the window on
// top of the stack, one line per interior row, with a bar the user moves
// with the direction keys or the mouse until Enter or Esc.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pc/counted_string.h"

namespace winlib {

// A list holds at most this many lines.
inline constexpr int kMaxListLines = 2000;

// A reference to a counted string: its length byte, then its characters.
// The list only reads the strings; their owner keeps them alive.
using LineRef = const std::uint8_t*;

// Entries 1..count hold the lines in order; entry 0 is never used and
// entries above count are never read.
using LineTable = std::array<LineRef, kMaxListLines + 1>;

template <std::size_t N>
LineRef RefOf(const pc::CountedString<N>& text) {
  return text.Raw().data();
}
inline std::string_view LineText(LineRef line) {
  return {reinterpret_cast<const char*>(line + 1), line[0]};
}

// Shows the list in the top window (a framed window at least 3 rows high)
// with line `first` selected (0 or a number above count: line 1), and runs
// it until Enter, which returns the selected line, or Esc, which returns 0.
// The lines are written from the second interior column and are cut where
// the interior ends. The window and the last picture stay on the screen.
// A count above kMaxListLines shows the first kMaxListLines; a count of 0
// shows an empty window in which only Enter and Esc act, and returns 0.
std::uint16_t RunPickList(LineTable lines, std::uint16_t count, std::uint16_t first, int bar_attr);

}  // namespace winlib
