#include "pc/mouse.h"

#include <algorithm>

#include "pc/machine_state.h"

namespace pc {

namespace {
constexpr int kUnitsPerCell = 8;
constexpr int kMaxX = 639, kMaxY = 199;
}  // namespace

void Int33(Regs& r) {
  MachineState& m = Machine();
  if (!m.mouse_installed) {
    if (r.ax == 0x0000) r.ax = 0;
    return;
  }
  switch (r.ax) {
    case 0x0000:
      r.ax = 0xFFFF;
      r.bx = 2;
      m.set_x = 320;
      m.set_y = 100;
      m.ref_row = m.pointer_row + m.wheel_rows;
      m.ref_column = m.pointer_column;
      m.pressed = 0;
      break;
    case 0x0003: {
      PumpInput();
      int x = m.set_x + (m.pointer_column - m.ref_column) * kUnitsPerCell;
      int y = m.set_y + (m.pointer_row + m.wheel_rows - m.ref_row) * kUnitsPerCell;
      // Each press is reported by one read: a release the terminal never
      // sent, or a click held a moment too long, does not count twice.
      r.bx = static_cast<std::uint16_t>(m.pressed & 3);
      m.pressed = 0;
      r.cx = static_cast<std::uint16_t>(std::clamp(x, 0, kMaxX));
      r.dx = static_cast<std::uint16_t>(std::clamp(y, 0, kMaxY));
      break;
    }
    case 0x0004:
      m.set_x = std::clamp<int>(r.cx, 0, kMaxX);
      m.set_y = std::clamp<int>(r.dx, 0, kMaxY);
      m.ref_row = m.pointer_row + m.wheel_rows;
      m.ref_column = m.pointer_column;
      break;
    default:
      break;
  }
}

}  // namespace pc
