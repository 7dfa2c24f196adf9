#include "pc/bios.h"

#include <algorithm>
#include <cstring>

#include "pc/machine.h"
#include "pc/machine_state.h"
#include "pc/memory.h"

namespace pc {

namespace {

std::uint16_t CellOffset(int row, int column) {
  return static_cast<std::uint16_t>((row * kScreenColumns + column) * 2);
}

// Services 06h and 07h: scroll the rectangle by `lines` rows (0 blanks it),
// filling the rows that come free with blanks in `attr`.
void ScrollRect(bool up, int lines, std::uint8_t attr, int top, int left, int bottom, int right) {
  top = std::clamp(top, 0, kScreenRows - 1);
  bottom = std::clamp(bottom, 0, kScreenRows - 1);
  left = std::clamp(left, 0, kScreenColumns - 1);
  right = std::clamp(right, 0, kScreenColumns - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  const std::uint16_t segment = ScreenSegment();
  // A row's cells lie side by side in memory: one move each.
  std::uint8_t* const screen = detail::At(segment, 0);
  const std::size_t row_bytes = static_cast<std::size_t>(right - left + 1) * 2;
  auto copy_row = [&](int from, int to) {
    std::memmove(screen + CellOffset(to, left), screen + CellOffset(from, left), row_bytes);
  };
  auto blank_row = [&](int row) { RepeatCell(segment, CellOffset(row, left), right - left + 1, 0x20, attr); };
  if (up) {
    for (int r = top; r + lines <= bottom; ++r) copy_row(r + lines, r);
    for (int r = bottom - lines + 1; r <= bottom; ++r) blank_row(r);
  } else {
    for (int r = bottom; r - lines >= top; --r) copy_row(r - lines, r);
    for (int r = top; r < top + lines; ++r) blank_row(r);
  }
}

}  // namespace

void Int10(Regs& r) {
  MachineState& m = Machine();
  bool colour = PeekByte(kBiosDataSegment, kBiosVideoMode) != 7;
  switch (r.ah()) {
    case 0x01:
      m.cursor_start = r.ch();
      m.cursor_end = r.cl();
      break;
    case 0x02:
      m.cursor_row = r.dh();
      m.cursor_column = r.dl();
      break;
    case 0x03:
      r.dx = static_cast<std::uint16_t>(m.cursor_row << 8 | m.cursor_column);
      r.cx = static_cast<std::uint16_t>(m.cursor_start << 8 | m.cursor_end);
      break;
    case 0x06:
    case 0x07:
      ScrollRect(r.ah() == 0x06, r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      break;
    case 0x0F:
      r.ax = static_cast<std::uint16_t>(PeekWord(kBiosDataSegment, kBiosColumns) << 8 |
                                        PeekByte(kBiosDataSegment, kBiosVideoMode));
      r.bx &= 0x00FF;
      break;
    case 0x1C:
      // The colour adapter here is a VGA: it knows the video state service.
      if (colour && r.al() == 0x00) {
        r.ax = 0x001C;
        r.bx = 0x0010;
      }
      break;
    case 0x12:
      if (!colour) break;  // the monochrome adapter knows no alternate select
      if (r.bl() == 0x32) {
        r.ax = static_cast<std::uint16_t>((r.ax & 0xFF00) | 0x12);
      } else if (r.bl() == 0x10) {
        r.bx = 0x0003;  // colour monitor, 256 KiB
        r.cx = 0x0009;  // feature bits and switch settings
      }
      break;
    default:
      break;
  }
}

namespace {

// Drops what is left of paste `paste`, with one bell: the keys in the buffer
// now, and those still to come.
void DropPaste(MachineState& m, std::uint32_t paste) {
  std::erase_if(m.keys, [paste](const MachineState::BufferedKey& k) { return k.paste == paste; });
  m.dropped_paste = paste;
  Beep();
}

// A paste at the front of the buffer with no field to take it goes.
void DropUntakenPastes(MachineState& m) {
  while (!m.paste_accepted && !m.keys.empty() && m.keys.front().paste != 0) DropPaste(m, m.keys.front().paste);
}

}  // namespace

bool BiosKeyWaiting() {
  PumpInput();
  MachineState& m = Machine();
  DropUntakenPastes(m);
  return !m.keys.empty();
}

std::uint16_t BiosReadKey() {
  MachineState& m = Machine();
  for (DropUntakenPastes(m); m.keys.empty(); DropUntakenPastes(m)) {
    // A break clears the buffer and ends a read with nothing; the console
    // layer notices the break itself.
    if (m.break_pending) return 0;
    WaitForInput();
  }
  const MachineState::BufferedKey key = m.keys.front();
  m.keys.pop_front();
  m.last_read_paste = key.paste;
  return key.key;
}

void AcceptPastedText(bool on) {
  MachineState& m = Machine();
  if (!on && m.paste_accepted && m.last_read_paste != 0) {
    // The edit ends in the middle of a paste: the rest is not for whatever
    // reads keys next.
    const std::uint32_t paste = m.last_read_paste;
    const bool more = m.open_paste == paste ||
                      std::any_of(m.keys.begin(), m.keys.end(), [paste](const auto& k) { return k.paste == paste; });
    if (more) DropPaste(m, paste);
  }
  m.paste_accepted = on;
  m.last_read_paste = 0;
}

}  // namespace pc
