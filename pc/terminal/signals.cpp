#include "pc/terminal/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pc::terminal {
namespace {

constexpr int kNotedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};
// SIGQUIT dumps core like a crash and would leave the terminal as broken.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr int kNotedCount = static_cast<int>(Noted::kCount);

volatile sig_atomic_t noted[kNotedCount] = {};
volatile sig_atomic_t noted_any = 0;  // set after the flag it stands for
int wake_pipe[2] = {-1, -1};
bool installed = false;
struct sigaction previous[NSIG];
bool ours[NSIG];  // a handler of ours is installed for it

// Crash restore data, written before the handlers are armed and only read
// by them.
volatile sig_atomic_t crash_armed = 0;
int crash_output_fd = -1;
int crash_input_fd = -1;
termios crash_modes;
char crash_reset[512];
std::size_t crash_reset_length = 0;

int IndexOf(int signal_number) {
  for (int i = 0; i < kNotedCount; ++i) {
    if (kNotedSignals[i] == signal_number) return i;
  }
  return -1;
}

void NoteSignal(int signal_number) {
  int saved_errno = errno;
  int index = IndexOf(signal_number);
  if (index >= 0) {
    noted[index] = 1;
    noted_any = 1;
  }
  char byte = static_cast<char>(signal_number);
  // A full pipe already holds a wake-up; losing this byte loses nothing.
  [[maybe_unused]] ssize_t ignored = write(wake_pipe[1], &byte, 1);
  errno = saved_errno;
}

void CrashSignal(int signal_number) {
  if (crash_armed) {
    crash_armed = 0;
    std::size_t done = 0;
    while (done < crash_reset_length) {
      ssize_t n = write(crash_output_fd, crash_reset + done, crash_reset_length - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    tcsetattr(crash_input_fd, TCSANOW, &crash_modes);
  }
  // Back to what was there before us (the default, or a sanitizer's report),
  // and the signal again: it is not blocked here (SA_NODEFER), so it takes
  // effect at once; a fault that returns here faults again.
  sigaction(signal_number, &previous[signal_number], nullptr);
  raise(signal_number);
}

// A signal that ends or stops the program and was ignored when it started
// (SIGQUIT under nohup or in a script's background job, say) stays ignored:
// whoever started the program asked for that.
bool KeptIgnored(int signal_number) {
  switch (signal_number) {
    case SIGINT:
    case SIGTERM:
    case SIGHUP:
    case SIGQUIT:
    case SIGTSTP:
      break;
    default:
      return false;
  }
  struct sigaction current;
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void Install(int signal_number, void (*handler)(int), int flags) {
  ours[signal_number] = false;
  if (KeptIgnored(signal_number)) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ours[signal_number] = sigaction(signal_number, &action, &previous[signal_number]) == 0;
}

void Uninstall(int signal_number) {
  if (ours[signal_number]) sigaction(signal_number, &previous[signal_number], nullptr);
  ours[signal_number] = false;
}

}  // namespace

bool InstallSignalHandlers() {
  if (installed) return true;
  if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  for (auto& flag : noted) flag = 0;
  noted_any = 0;
  // SA_RESTART: a signal noted during a write to the terminal must not cut
  // the write short.
  for (int s : kNotedSignals) Install(s, NoteSignal, SA_RESTART);
  for (int s : kCrashSignals) Install(s, CrashSignal, SA_NODEFER);
  installed = true;
  return true;
}

void UninstallSignalHandlers() {
  if (!installed) return;
  DisarmCrashRestore();
  for (int s : kNotedSignals) Uninstall(s);
  for (int s : kCrashSignals) Uninstall(s);
  close(wake_pipe[0]);
  close(wake_pipe[1]);
  wake_pipe[0] = wake_pipe[1] = -1;
  installed = false;
}

int SignalWakeFd() { return wake_pipe[0]; }

void DrainSignalWakeFd() {
  char buffer[64];
  while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

bool TakeAnySignal() {
  if (!noted_any) return false;
  noted_any = 0;  // cleared first: a signal noted from here on sets it again
  return true;
}

bool TakeSignal(Noted which) {
  int index = static_cast<int>(which);
  if (!noted[index]) return false;
  noted[index] = 0;
  return true;
}

void StopUntilContinued() {
  struct sigaction ours, stop{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, &old);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigprocmask(SIG_SETMASK, &old, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  TakeSignal(Noted::kContinue);  // the continue that ended the stop: taken here
}

void ArmCrashRestore(int output_fd, int input_fd, const termios& modes, std::string_view reset_sequence) {
  crash_armed = 0;
  crash_output_fd = output_fd;
  crash_input_fd = input_fd;
  crash_modes = modes;
  crash_reset_length = std::min(reset_sequence.size(), sizeof crash_reset);
  std::memcpy(crash_reset, reset_sequence.data(), crash_reset_length);
  crash_armed = 1;
}

void DisarmCrashRestore() { crash_armed = 0; }

}  // namespace pc::terminal
