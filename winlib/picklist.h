// The scrolling pick list: a long list of one-line texts in the window on
// top of the stack, one line per interior row, with a bar the user moves
// with the direction keys or the mouse until Enter or Esc.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/counted_string.h"

namespace winlib {

// A list holds at most this many lines.
inline constexpr int kMaxListLines = 2000;
// A longer table of the caller's own holds up to this many: the most a
// 16-bit line number reaches.
inline constexpr int kMaxLongListLines = 65535;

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

// What a key hook makes of a key the list has read.
struct ListKeyAnswer {
  enum Kind : std::uint8_t {
    kPass,   // not the hook's key: the list acts on it as always
    kTaken,  // the hook has dealt with it, and the bar stays where it is
    kGoTo,   // the bar goes to `line`, a page at a time as PgDn and PgUp go
    kLeave,  // the list ends as it does on Esc
  };
  Kind kind = kPass;
  std::uint16_t line = 0;
};

// Keys and marks the list's owner adds to the list. Either may be null.
struct ListHooks {
  // Sees every key (or mouse gesture) before the list acts on it, with the
  // line under the bar. The bar is still drawn; whatever the hook draws
  // elsewhere it puts back itself.
  ListKeyAnswer (*key)(std::uint8_t key, std::uint8_t extended, std::uint16_t selected) = nullptr;
  // Called whenever the bar has been drawn, before the list waits for the
  // next key: `line` is under the bar, on screen row `row`. What it marks
  // on that row lasts until the bar moves.
  void (*bar_shown)(std::uint16_t line, int row) = nullptr;
  // For a list whose owner has read only its beginning: called once, with
  // the first picture drawn and before the first key is read, to read the
  // rest; gives the new count. The list goes on with it.
  std::uint16_t (*rest)() = nullptr;
};

// Shows the list in the top window (a framed window at least 3 rows high)
// with line `first` selected (0 or a number above count: line 1), and runs
// it until Enter, which returns the selected line, or Esc, which returns 0.
// The lines are written from the second interior column and are cut where
// the interior ends. The window and the last picture stay on the screen.
// A count above what the table holds (a LineTable: kMaxListLines; a longer
// table: its size less one, at most kMaxLongListLines) shows the lines it
// holds; a count of 0 shows an empty window in which only Enter and Esc
// act, and returns 0.
// `hooks` reach the list's owner; without them the list is as it always was.
std::uint16_t RunPickList(std::span<const LineRef> lines, std::uint16_t count, std::uint16_t first, int bar_attr,
                          const ListHooks& hooks = {});

}  // namespace winlib
