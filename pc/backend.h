// The connection of the emulated PC to the world.
//
// Two backends implement this: the terminal backend (the programs) and the
// headless backend (tests). The machine calls Present before it waits, so the
// screen is sent only when the program is about to wait, and WaitInput to
// wait; the backend hands what arrived to the machine through the Deliver
// functions of machine.h.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace pc {

struct CursorState {
  int row = 0;     // counted from 0
  int column = 0;  // counted from 0
  bool visible = true;
};

struct BackendCaps {
  bool monochrome = false;  // video mode 7
  bool mouse = false;       // a mouse driver is installed
};

class Backend {
 public:
  // A backend that goes away is no longer the machine's.
  virtual ~Backend();
  // Takes the display; says what kind of adapter and mouse the PC has.
  virtual BackendCaps Open() = 0;
  // Gives the display back as it was. Safe to call more than once.
  virtual void Close() = 0;
  // Shows the 80 x 25 cells (character, attribute) and the cursor.
  virtual void Present(const std::uint8_t* cells, const CursorState& cursor) = 0;
  // The screen the program ends on, just before Close. A display that
  // vanishes at Close (a terminal's alternate screen) need not show it.
  virtual void PresentLast(const std::uint8_t* cells, const CursorState& cursor) { Present(cells, cursor); }
  // Waits until input has arrived or timeout_ms has passed (-1: no limit).
  virtual void WaitInput(int timeout_ms) = 0;
  // Milliseconds on a monotonic clock.
  virtual std::uint64_t NowMs() = 0;
  virtual void Beep() = 0;
  // Shows a report line after Close, on the normal screen.
  virtual void ShowAfterClose(const std::string& text) = 0;
  // The local date and time (the host's clock unless a backend fixes it).
  virtual std::tm LocalTime();
};

}  // namespace pc
