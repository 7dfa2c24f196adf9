// Signals while the terminal backend holds the terminal.
//
// Most signals are only noted here (a flag, and a byte down a pipe so that a
// wait in poll() wakes up) and acted on by the backend at its next wait, in
// ordinary code: a break, the end of the program, a resize, a stop. Crash
// signals cannot wait: their handler puts the terminal back as far as
// async-signal-safe code can, then lets the signal take its course.
#pragma once

#include <termios.h>

#include <string_view>

namespace pc::terminal {

// The signals that are noted for the next wait.
enum class Noted { kInterrupt, kTerminate, kHangUp, kResize, kStop, kContinue, kCount };

// Installs the handlers (the ones found are kept and put back by Uninstall).
// A signal that ends or stops the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGTSTP) and is ignored when the program starts stays ignored. Returns
// false when the wake-up pipe cannot be made.
bool InstallSignalHandlers();
void UninstallSignalHandlers();

// The read end of the wake-up pipe, to poll together with the input.
int SignalWakeFd();
// Empties the wake-up pipe.
void DrainSignalWakeFd();
// True, once, when the signal has arrived since it was last taken.
bool TakeSignal(Noted which);
// Whether any signal has been noted since the last call: a quick look before
// taking them one by one, for the many polls of a key.
bool TakeAnySignal();

// Stops the program as SIGTSTP would have, once the terminal has been given
// back; returns when it is continued, the continue taken.
void StopUntilContinued();

// What a crash handler does before the signal goes on: write the control
// sequences that undo ours (mouse reporting, attributes, hidden cursor,
// alternate screen) to `output_fd` and restore the terminal modes on
// `input_fd`. Copied into storage the handler can read at any time.
void ArmCrashRestore(int output_fd, int input_fd, const termios& modes, std::string_view reset_sequence);
void DisarmCrashRestore();

}  // namespace pc::terminal
