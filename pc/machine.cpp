#include "pc/machine.h"

#include <stdexcept>

#include "pc/machine_state.h"
#include "pc/memory.h"
#include "pc/mouse.h"
#include "pc/runtime.h"

namespace pc {

namespace {
MachineState* state = nullptr;

// Where the mouse driver's entry point lies when one is installed; its first
// byte is not a bare IRET, which is what the programs' test looks for.
constexpr std::uint16_t kMouseDriverSegment = 0xC800;
constexpr std::uint16_t kMouseDriverOffset = 0x0010;
}  // namespace

MachineState& Machine() {
  if (state == nullptr) state = new MachineState();
  return *state;
}

Backend::~Backend() {
  if (state != nullptr && state->backend == this) {
    state->backend = nullptr;
    state->open = false;
  }
}

std::tm Backend::LocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

void ResetMachine(Backend& backend) {
  if (state != nullptr && state->open && state->backend != nullptr) state->backend->Close();
  delete state;
  state = new MachineState();
  detail::memory = state->memory.get();
  ResetRuntime();
  ResetDos();

  MachineState& m = *state;
  m.backend = &backend;
  BackendCaps caps = backend.Open();
  m.open = true;
  m.startup_mode = caps.monochrome ? 7 : 3;
  m.mouse_installed = caps.mouse;

  PokeByte(kBiosDataSegment, kBiosVideoMode, m.startup_mode);
  PokeWord(kBiosDataSegment, kBiosColumns, kScreenColumns);
  // Bits 4-5 of the equipment word: 11 = 80 x 25 monochrome, 10 = 80 x 25 colour.
  PokeWord(kBiosDataSegment, kBiosEquipment, caps.monochrome ? 0x0031 : 0x0021);
  if (caps.monochrome) {
    m.cursor_start = 0x0B;
    m.cursor_end = 0x0C;
  }
  // The screen as DOS leaves it after clearing: blanks in light grey on black.
  std::uint16_t segment = ScreenSegment();
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) PokeWord(segment, static_cast<std::uint16_t>(i * 2), 0x0720);

  if (caps.mouse) {
    PokeWord(0, kMouseVectorOffset, kMouseDriverOffset);
    PokeWord(0, kMouseVectorOffset + 2, kMouseDriverSegment);
    PokeByte(kMouseDriverSegment, kMouseDriverOffset, 0xE9);  // a jump into the driver
  }
}

Backend& CurrentBackend() {
  if (Machine().backend == nullptr) throw std::logic_error("the machine has no backend: ResetMachine first");
  return *Machine().backend;
}

void CloseMachine() {
  MachineState& m = Machine();
  if (m.open && m.backend != nullptr) {
    m.open = false;
    m.backend->Close();
  }
}

std::uint8_t StartupVideoMode() { return Machine().startup_mode; }
bool MouseInstalled() { return Machine().mouse_installed; }

namespace {

CursorState ShownCursor(const MachineState& m) {
  CursorState cursor;
  cursor.row = m.cursor_row;
  cursor.column = m.cursor_column;
  cursor.visible = (m.cursor_start & 0x20) == 0 && m.cursor_row < kScreenRows && m.cursor_column < kScreenColumns;
  return cursor;
}

}  // namespace

void PresentScreen() {
  MachineState& m = Machine();
  if (m.open) m.backend->Present(DisplayedCells(), ShownCursor(m));
}

void PresentLastScreen() {
  MachineState& m = Machine();
  if (m.open) m.backend->PresentLast(DisplayedCells(), ShownCursor(m));
}

void WaitForInput() {
  MachineState& m = Machine();
  PresentScreen();
  m.input_arrived = false;
  // A break already pending is input enough: the program is to notice it.
  while (!m.input_arrived && !m.break_pending) CurrentBackend().WaitInput(-1);
}

void PumpInput() {
  MachineState& m = Machine();
  if (m.open) m.backend->WaitInput(0);
}

void Delay(int ms) {
  if (ms <= 0) return;
  PresentScreen();
  Backend& backend = CurrentBackend();
  std::uint64_t deadline = backend.NowMs() + static_cast<std::uint64_t>(ms);
  // A break ends the pause at once; the console layer then ends the program.
  for (std::uint64_t now = backend.NowMs(); now < deadline && !Machine().break_pending; now = backend.NowMs())
    backend.WaitInput(static_cast<int>(deadline - now));
}

void BusyWait(unsigned iterations) {
  Delay(static_cast<int>((static_cast<unsigned long>(iterations) * kBusyLoopMicroseconds + 999) / 1000));
}

void Beep() { CurrentBackend().Beep(); }

void SetBreakHandler(void (*handler)()) { Machine().break_handler = handler; }

void Int23() {
  if (Machine().break_handler != nullptr) Machine().break_handler();
  ClearBreak();
  Halt(255);
}

bool BreakPending() {
  PumpInput();
  return Machine().break_pending;
}
void ClearBreak() { Machine().break_pending = false; }

bool DeliverKey(std::uint16_t key, std::uint32_t paste) {
  MachineState& m = Machine();
  if (paste != 0) {
    m.open_paste = paste;
    if (paste == m.dropped_paste) return true;  // the rest of a paste nobody takes
  }
  if (m.keys.size() >= kKeyBufferSize) return false;
  m.keys.push_back({key, paste});
  // A key from the keyboard releases every button, so that a release the
  // terminal never reported cannot keep a button down, and a press not yet
  // read is forgotten: the key is what the user did last.
  m.held = 0;
  m.pressed = 0;
  m.input_arrived = true;
  return true;
}

void DeliverPasteEnd() { Machine().open_paste = 0; }

void DeliverBreak() {
  MachineState& m = Machine();
  m.break_pending = true;
  m.keys.clear();
  m.input_arrived = true;
}

void DeliverMouse(int row, int column, int buttons) {
  MachineState& m = Machine();
  if (!m.pointer_known) {
    // Where the pointer was is learnt only now: this report sets the
    // reference, it is no movement.
    m.ref_row += row - m.pointer_row;
    m.ref_column += column - m.pointer_column;
    m.pointer_known = true;
  }
  m.pointer_row = row;
  m.pointer_column = column;
  m.pressed |= buttons & ~m.held;
  if (buttons == 3 && m.pressed != 0) {
    m.pressed = 3;  // both buttons down give nothing ...
  } else if (m.held == 3 && (buttons == 1 || buttons == 2)) {
    m.pressed = buttons;  // ... until one is let go: the other is then its click
  }
  m.held = buttons;
  m.input_arrived = true;
}

void DeliverMouseButton(int row, int column, int button, bool down) {
  MachineState& m = Machine();
  // A press counts even for a button held already: its release was lost.
  if (down) m.pressed |= button;
  DeliverMouse(row, column, down ? m.held | button : m.held & ~button);
}

void ForgetPointer() { Machine().pointer_known = false; }

void DeliverWheel(int notches) {
  MachineState& m = Machine();
  m.wheel_rows += 2 * notches;
  m.input_arrived = true;
}

}  // namespace pc
