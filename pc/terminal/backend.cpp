// The backend holds the parts together: it takes the terminal and gives it
// back, and its wait runs the signals, the input and the clock. Reading is in
// input, drawing in output, the size and its hold in size, the handlers in
// signals.
#include "pc/terminal/backend.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "pc/machine.h"
#include "pc/terminal/clock.h"
#include "pc/terminal/input.h"
#include "pc/terminal/output.h"
#include "pc/terminal/shown_name.h"
#include "pc/terminal/signals.h"
#include "pc/terminal/size.h"
#include "pc/terminal/terminfo.h"

namespace pc {
namespace {

using terminal::Noted;

constexpr int kInputFd = STDIN_FILENO;
constexpr int kOutputFd = STDOUT_FILENO;

}  // namespace

struct TerminalBackend::Impl {
  bool open = false;
  termios saved_modes{};
  bool have_saved_modes = false;
  terminal::TerminalOutput output{kOutputFd};
  terminal::TerminalInput input;
  terminal::TerminalSize size;
  std::string after_close;

  // --- the screen ---

  void UpdateSize() {
    const terminal::TerminalSize::Change change = size.Update(kOutputFd);
    if (change.resized) ArmCrashRestore();  // the region to restore is the whole new screen
    output.SetSize(size.Rows(), size.Columns());
    if (change.released) ForgetPointer();  // its reports were dropped meanwhile
  }

  void Draw() {
    if (!open) return;
    if (size.TooSmall()) {
      output.ShowRequest(size.RequestLines());
      return;
    }
    // From now on a crash must give the terminal its own cursor shape back.
    if (output.Draw()) ArmCrashRestore();
  }

  void RedrawAll() {
    if (!open) return;
    output.Invalidate();
    Draw();
  }

  // --- taking and giving back the terminal ---

  void ArmCrashRestore() {
    if (!open || !have_saved_modes) return;
    terminal::ArmCrashRestore(kOutputFd, kInputFd, saved_modes, output.CrashReset(size.Rows()));
  }

  void Take() {
    if (have_saved_modes) terminal::SetProgramModes(kInputFd, saved_modes);
    output.Enter();
  }

  void GiveBack() {
    output.Leave(size.Rows());
    if (have_saved_modes) tcsetattr(kInputFd, TCSADRAIN, &saved_modes);
  }

  // SIGTSTP: give the terminal back as the shell had it, stop, and take it
  // again when continued.
  void Suspend() {
    GiveBack();
    terminal::StopUntilContinued();
    Resume();
  }

  void Resume() {
    ForgetPointer();  // it moved while the terminal was the shell's
    Take();
    UpdateSize();
    RedrawAll();
  }

  // --- waiting ---

  // Acts on the signals noted since the last wait. Returns true when
  // something was delivered.
  bool HandleSignals() {
    if (!terminal::TakeAnySignal()) return false;
    if (terminal::TakeSignal(Noted::kTerminate)) DeliverTermination(SIGTERM);
    if (terminal::TakeSignal(Noted::kHangUp)) DeliverTermination(SIGHUP);
    bool delivered = false;
    if (terminal::TakeSignal(Noted::kInterrupt)) {
      DeliverBreak();
      delivered = true;
    }
    if (terminal::TakeSignal(Noted::kStop)) Suspend();
    if (terminal::TakeSignal(Noted::kContinue)) Resume();
    if (terminal::TakeSignal(Noted::kResize)) {
      UpdateSize();
      RedrawAll();
    }
    return delivered;
  }

  // Reads the terminal if it has something now, without waiting.
  void ReadIfReady() {
    pollfd fd = {kInputFd, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) return;
    if (fd.revents & POLLNVAL) DeliverTermination(SIGHUP);
    input.Read(kInputFd);
  }

  void Wait(int timeout_ms) {
    // A poll: what has come in is acted on, nothing is waited for (the
    // programs poll many times a key; no clock is read for it). Behind a
    // backlog the terminal is read on, so that a break is seen at once.
    if (timeout_ms == 0) {
      HandleSignals();
      if (input.Backlog()) ReadIfReady();
      input.Decode(false, size.TooSmall());
      return;
    }
    const std::uint64_t deadline =
        timeout_ms < 0 ? 0 : terminal::MonotonicMs() + static_cast<std::uint64_t>(timeout_ms);
    for (;;) {
      bool delivered = HandleSignals();
      delivered |= input.Decode(false, size.TooSmall());
      if (delivered) return;

      const std::uint64_t now = terminal::MonotonicMs();
      int wait_ms = -1;
      // Held for a larger terminal: no timeout runs out meanwhile.
      if (timeout_ms > 0 && !size.TooSmall()) {
        if (now >= deadline) return;
        wait_ms = static_cast<int>(deadline - now);
      }
      const int escape_left = input.EscapeDelayLeft(now);
      if (escape_left == 0) {
        if (input.Decode(true, size.TooSmall())) return;
        continue;
      }
      if (escape_left > 0 && (wait_ms < 0 || escape_left < wait_ms)) wait_ms = escape_left;

      // The terminal is read whenever it has something, also while input
      // waits for room in the BIOS buffer: its own buffer is small, and a
      // break must not wait behind a paste.
      pollfd fds[2] = {{terminal::SignalWakeFd(), POLLIN, 0}, {kInputFd, POLLIN, 0}};
      const int ready = poll(fds, 2, wait_ms);
      if (ready < 0) {
        if (errno == EINTR) continue;
        DeliverTermination(SIGHUP);
      }
      // The wake-up bytes are taken before the flags are looked at again;
      // a signal noted after that leaves a byte for the next poll.
      if (fds[0].revents & POLLIN) terminal::DrainSignalWakeFd();
      if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) input.Read(kInputFd);
      if (fds[1].revents & POLLNVAL) DeliverTermination(SIGHUP);
    }
  }
};

TerminalBackend::TerminalBackend() : impl_(std::make_unique<Impl>()) {}

TerminalBackend::~TerminalBackend() { Close(); }

std::string TerminalBackend::CheckTerminal() {
  if (!isatty(kInputFd) || !isatty(kOutputFd)) {
    return "needs a terminal: run it in a terminal window, without redirecting it";
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    return "TERM is not set: set it to your terminal's type, e.g. TERM=xterm-256color";
  }
  switch (terminal::CheckTermType(term)) {
    case terminal::TermCheck::kUnknown:
      return "TERM=" + ShownName(term) + " is not a known terminal type: set TERM to your terminal's type";
    case terminal::TermCheck::kCannotAddress:
      return "TERM=" + ShownName(term) + " cannot move the cursor: use a full-screen terminal type";
    case terminal::TermCheck::kUsable:
      break;
  }
  return {};
}

BackendCaps TerminalBackend::Open() {
  Impl& m = *impl_;
  BackendCaps caps;
  if (m.open) return caps;
  std::setlocale(LC_CTYPE, "");  // only the character set matters here
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  m.have_saved_modes = tcgetattr(kInputFd, &m.saved_modes) == 0;

  if (!terminal::InstallSignalHandlers()) throw std::runtime_error("cannot set up signal handling");
  if (!m.output.Load()) {
    terminal::UninstallSignalHandlers();
    throw std::runtime_error("cannot take the terminal");
  }
  m.output.Prepare(utf8, std::getenv("TERM"));
  const terminal::TermCaps& entry = m.output.Caps();
  m.input.Start(entry.keys, entry.paste_start, entry.paste_end);
  caps.monochrome = m.output.Monochrome();
  caps.mouse = m.output.Mouse();

  m.open = true;
  m.size.Start(m.output.Caps().height, m.output.Caps().width);
  m.ArmCrashRestore();
  m.Take();
  m.UpdateSize();
  if (m.size.TooSmall()) m.output.ShowRequest(m.size.RequestLines());
  return caps;
}

void TerminalBackend::Close() {
  Impl& m = *impl_;
  if (!m.open) return;
  terminal::DisarmCrashRestore();
  m.GiveBack();
  m.open = false;
  terminal::UninstallSignalHandlers();
  if (!m.after_close.empty()) {
    terminal::WriteAll(STDERR_FILENO, m.after_close);
    m.after_close.clear();
  }
}

void TerminalBackend::Present(const std::uint8_t* cells, const CursorState& cursor) {
  Impl& m = *impl_;
  if (m.open && !m.size.TooSmall()) {
    // Drawn at once: the writer keeps what it needs of the cells.
    if (m.output.Draw(cells, cursor)) m.ArmCrashRestore();
    return;
  }
  m.output.Want(cells, cursor);
  m.Draw();
}

// On the alternate screen the last picture would vanish the moment it is
// drawn: only a terminal without one, where it stays, is sent it. A blank
// one is still left as one erase: some terminals keep to the normal screen
// though their entry has an alternate one (tmux with alternate-screen off),
// and a few bytes are all it costs where it is not seen.
void TerminalBackend::PresentLast(const std::uint8_t* cells, const CursorState& cursor) {
  Impl& m = *impl_;
  if (m.output.Caps().rmcup.empty()) {
    Present(cells, cursor);
    return;
  }
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
    const std::uint8_t character = cells[2 * i], attribute = cells[2 * i + 1];
    if ((character != 0x00 && character != 0x20) || (attribute & 0x70) != 0) return;
  }
  if (!m.open || m.size.TooSmall()) return;
  m.output.ClearScreen();
}

void TerminalBackend::WaitInput(int timeout_ms) {
  if (!impl_->open) return;
  impl_->Wait(timeout_ms);
}

std::uint64_t TerminalBackend::NowMs() { return impl_->size.Now(); }

void TerminalBackend::Beep() {
  if (impl_->open) impl_->output.Beep();
}

void TerminalBackend::ShowAfterClose(const std::string& text) {
  if (impl_->open) {
    impl_->after_close += text;
  } else {
    terminal::WriteAll(STDERR_FILENO, text);
  }
}

}  // namespace pc
