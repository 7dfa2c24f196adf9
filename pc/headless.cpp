/*
 * Runs a scripted test backend. The builder methods append items to a queue, and each untimed wait
 * pops one item and hands it to the program through the Backend's Deliver calls; a timed wait only
 * moves the virtual clock. Present keeps a copy of the 80 by 25 screen of character and attribute
 * byte pairs and, when recording, its text. The reading methods use the live display while the
 * backend is open and the last presented copy once it is closed.
 */
#include "pc/headless.h"

#include <cstdio>
#include <cstring>

#include "pc/cp437.h"
#include "pc/machine.h"
#include "pc/memory.h"

namespace pc {

HeadlessBackend::HeadlessBackend() : HeadlessBackend(Options{}) {}
HeadlessBackend::HeadlessBackend(Options options) : options_(options) {}

HeadlessBackend& HeadlessBackend::Key(std::uint16_t key) {
  script_.push_back(Item{Item::kKey, key});
  return *this;
}

HeadlessBackend& HeadlessBackend::Keys(std::initializer_list<std::uint16_t> keys) {
  for (std::uint16_t k : keys) Key(k);
  return *this;
}

HeadlessBackend& HeadlessBackend::Type(std::string_view text) {
  for (char c : text) Key(static_cast<std::uint8_t>(c));
  return *this;
}

HeadlessBackend& HeadlessBackend::Paste(std::string_view text) {
  Item item{Item::kPaste};
  item.text = text;
  // Numbers count up from 1, so every key of one paste carries the same number and no two pastes
  // share one.
  item.paste = ++pastes_;
  script_.push_back(item);
  return *this;
}

HeadlessBackend& HeadlessBackend::Mouse(int row, int column, int buttons) {
  script_.push_back(Item{Item::kMouse, 0, row, column, buttons});
  return *this;
}

HeadlessBackend& HeadlessBackend::Click(int row, int column, int buttons) {
  script_.push_back(Item{Item::kClick, 0, row, column, buttons});
  return *this;
}

HeadlessBackend& HeadlessBackend::Wheel(int notches) {
  script_.push_back(Item{Item::kWheel, 0, notches});
  return *this;
}

HeadlessBackend& HeadlessBackend::Break() {
  script_.push_back(Item{Item::kBreak});
  return *this;
}

BackendCaps HeadlessBackend::Open() {
  open_ = true;
  BackendCaps caps;
  caps.monochrome = options_.monochrome;
  caps.mouse = options_.mouse;
  // The program gets a report of the pointer at (12, 40) with no buttons before it reads any
  // input.
  if (options_.mouse && options_.pointer_known) DeliverMouse(12, 40, 0);
  return caps;
}

void HeadlessBackend::Close() { open_ = false; }

void HeadlessBackend::Present(const std::uint8_t* cells, const CursorState& cursor) {
  // The 4000 bytes are 80 columns times 25 rows, each cell a character byte followed by its
  // attribute byte.
  std::memcpy(cells_, cells, sizeof cells_);
  cursor_ = cursor;
  ++presents_;
  if (record_) frames_.push_back(Text());
}

void HeadlessBackend::WaitInput(int timeout_ms) {
  // A timed wait uses no script item: the clock moves by the whole timeout, as if nothing had
  // arrived.
  if (timeout_ms >= 0) {
    clock_ += static_cast<std::uint64_t>(timeout_ms);
    return;
  }
  if (script_.empty()) {
    throw HeadlessInputExhausted("the program waits for input, but the script is empty; the screen:\n" + Text());
  }
  Item item = script_.front();
  script_.pop_front();
  switch (item.kind) {
    case Item::kKey:
      DeliverKey(item.key);
      break;
    case Item::kPaste: {
      std::size_t sent = 0;
      for (; sent < item.text.size(); ++sent) {
        const char c = item.text[sent];
        // DeliverKey answering false stops the paste. For "ab\n" with room for two keys, 'a' and
        // 'b' go now, "\n" goes back to the front, and the next wait sends Enter and then the
        // paste end.
        if (!DeliverKey(c == '\n' || c == '\r' ? key::kEnter : static_cast<std::uint8_t>(c), item.paste)) break;
      }
      if (sent < item.text.size()) {
        item.text.erase(0, sent);
        script_.push_front(item);
      } else {
        DeliverPasteEnd();
      }
      break;
    }
    case Item::kMouse:
      DeliverMouse(item.row, item.column, item.buttons);
      break;
    case Item::kClick:
      // A click is a press and a release on the same cell.
      DeliverMouse(item.row, item.column, item.buttons);
      DeliverMouse(item.row, item.column, 0);
      break;
    case Item::kWheel:
      // A wheel item keeps its notches in the row field.
      DeliverWheel(item.row);
      break;
    case Item::kBreak:
      DeliverBreak();
      break;
  }
}

namespace {
// While the program runs, what it has stored shows; once it has ended, what
// it presented last.
const std::uint8_t* Screen(bool open, const std::uint8_t* presented) { return open ? DisplayedCells() : presented; }
}  // namespace

std::uint8_t HeadlessBackend::CharAt(int row, int column) const {
  // Row 2, column 1 gives ((1 * 80) + 0) * 2 = 160 for the character; its attribute is the byte
  // after it.
  return Screen(open_, cells_)[((row - 1) * 80 + column - 1) * 2];
}

std::uint8_t HeadlessBackend::AttrAt(int row, int column) const {
  return Screen(open_, cells_)[((row - 1) * 80 + column - 1) * 2 + 1];
}

std::string HeadlessBackend::Cells(int row, int from, int to) const {
  std::string text;
  for (int c = from; c <= to; ++c) text += Cp437Utf8(CharAt(row, c));
  return text;
}

std::string HeadlessBackend::Row(int row) const { return Cells(row, 1, 80); }

std::string HeadlessBackend::Text() const {
  std::string text;
  for (int r = 1; r <= 25; ++r) text += Row(r) + "\n";
  return text;
}

std::string HeadlessBackend::Attrs() const {
  std::string text;
  char hex[3];
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      std::snprintf(hex, sizeof hex, "%02X", AttrAt(r, c));
      text += hex;
    }
    text += "\n";
  }
  return text;
}

std::string HeadlessBackend::Dump() const {
  // Each row as its glyphs, then a line that names the attribute of every
  // run of cells: "  1F@1-80 70@20-56".
  std::string text;
  char run[32];
  for (int r = 1; r <= 25; ++r) {
    text += Row(r) + "\n ";
    int start = 1;
    // Column 81 closes the last run. A row of 1F with 70 on columns 20 to 56 gives " 1F@1-19
    // 70@20-56 1F@57-80".
    for (int c = 2; c <= 81; ++c) {
      if (c == 81 || AttrAt(r, c) != AttrAt(r, start)) {
        std::snprintf(run, sizeof run, " %02X@%d-%d", AttrAt(r, start), start, c - 1);
        text += run;
        start = c;
      }
    }
    text += "\n";
  }
  return text;
}

}  // namespace pc
