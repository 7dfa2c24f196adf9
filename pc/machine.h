// The emulated PC as a whole: start-up, the backend in use, waiting, and the
// way input reaches the keyboard buffer and the mouse driver.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/backend.h"

namespace pc {

// Brings every part of the machine to its power-on state and attaches the
// backend (done by RunProgram).
void ResetMachine(Backend& backend);
Backend& CurrentBackend();

// Video mode at power-on: 3 (colour) or 7 (monochrome).
std::uint8_t StartupVideoMode();
bool MouseInstalled();

// Presents the screen, then waits until any input arrives (a key, the mouse,
// a break, a signal). Polling loops call it between polls, so waiting never
// uses the CPU.
void WaitForInput();
// Presents the screen and waits ms milliseconds; input that arrives meanwhile
// is kept for later. A break ends the wait early.
void Delay(int ms);
// One iteration of a busy-wait loop costs this much, in microseconds.
constexpr int kBusyLoopMicroseconds = 20;
void BusyWait(unsigned iterations);
void Beep();
// Presents the screen now.
void PresentScreen();
// Presents the screen the program ends on, just before the machine closes.
void PresentLastScreen();

// Ctrl-Break: set by the Ctrl-C key or SIGINT, noticed by the console layer at
// its next input or output.
bool BreakPending();
void ClearBreak();
// Interrupt 23h: what a service that waits for the user outside the console
// layer (the critical-error prompt) does when a break arrives. The console
// layer installs the handler that echoes the break and ends the program;
// without one, or if it returns, the program ends with exit code 255.
void SetBreakHandler(void (*handler)());
[[noreturn]] void Int23();

// What the backends deliver.
// The BIOS keyboard buffer holds 15 keys, as the PC's does.
constexpr std::size_t kKeyBufferSize = 15;
// A key: character low byte, scan code high byte; `paste` numbers the paste
// it came in (0: typed; see AcceptPastedText). False when the buffer is
// full: the backend keeps the key and offers it again once there is room,
// so no key is ever lost.
bool DeliverKey(std::uint16_t key, std::uint32_t paste = 0);
// The paste whose keys were delivered last has ended.
void DeliverPasteEnd();
void DeliverBreak();
// The pointer is over cell (row, column), counted from 0; buttons bit 0 left,
// bit 1 right: all the buttons held.
void DeliverMouse(int row, int column, int buttons);
// The same, for a report of one button (bit `button`) going down or up.
void DeliverMouseButton(int row, int column, int button, bool down);
// The pointer's position is not known (reports may have been missed): the
// next report only sets the reference, it is no movement. So it is at
// power-on.
void ForgetPointer();
// Wheel notches: negative up, positive down; each counts as two rows.
void DeliverWheel(int notches);
// SIGTERM or SIGHUP: the program ends through its exit chain at once.
[[noreturn]] void DeliverTermination(int signal_number);

}  // namespace pc
