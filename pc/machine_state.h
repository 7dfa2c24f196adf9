// The state of the whole emulated PC, kept in one place so that a reset
// brings every part back to power-on. Private to pc/.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "pc/backend.h"

namespace pc {

struct MachineState {
  Backend* backend = nullptr;
  bool open = false;
  std::uint8_t startup_mode = 3;
  bool mouse_installed = false;

  // One megabyte and the 64 KiB above it, so that no segment:offset can
  // address outside it. Zeroed by calloc, which maps fresh pages for a block
  // this size: only the pages the programs touch (the interrupt table, the
  // BIOS data, the screen) take real memory.
  struct FreeBlock {
    void operator()(std::uint8_t* block) const { std::free(block); }
  };
  static std::uint8_t* ZeroedMemory() {
    auto* block = static_cast<std::uint8_t*>(std::calloc(0x110000, 1));
    if (block == nullptr) throw std::bad_alloc();
    return block;
  }
  std::unique_ptr<std::uint8_t[], FreeBlock> memory{ZeroedMemory()};

  // BIOS video: cursor position (from 0) and shape of page 0.
  std::uint8_t cursor_row = 0, cursor_column = 0;
  std::uint8_t cursor_start = 6, cursor_end = 7;

  // Keyboard buffer and Ctrl-Break. A key that came in a paste carries the
  // paste's number (0: typed).
  struct BufferedKey {
    std::uint16_t key;
    std::uint32_t paste;
  };
  std::deque<BufferedKey> keys;
  // Pastes: whether a reader takes them, the paste still arriving (its end
  // not yet delivered), the paste of the key read last, and the paste whose
  // keys are being dropped.
  bool paste_accepted = false;
  std::uint32_t open_paste = 0, last_read_paste = 0, dropped_paste = 0;
  bool break_pending = false;
  void (*break_handler)() = nullptr;  // interrupt 23h
  bool input_arrived = false;

  // Mouse: where the pointer is (cells; known once a report has told), the
  // wheel's share of its row, the buttons held and those pressed since the
  // last read, and the reference that the last set-position recorded.
  int pointer_row = 12, pointer_column = 40, wheel_rows = 0;
  bool pointer_known = false;
  int held = 0, pressed = 0;
  int set_x = 320, set_y = 100;
  int ref_row = 12, ref_column = 40;
};

MachineState& Machine();

// What the parts of the machine ask of each other, kept off the interface
// the programs see.
// Takes in what the backend has ready, without waiting (machine.cpp).
void PumpInput();
// Gives the display back at the end of a program (machine.cpp).
void CloseMachine();
// Bring the run-time and DOS to their power-on state (runtime.cpp, dos.cpp).
void ResetRuntime();
void ResetDos();

}  // namespace pc
