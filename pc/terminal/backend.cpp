#include "pc/terminal/backend.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/terminal/key_decoder.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/runtime.h"
#include "pc/terminal/cells.h"
#include "pc/terminal/terminfo.h"
#include "pc/terminal/signals.h"
#include "pc/terminal/writer.h"

namespace pc {
namespace {

using terminal::Noted;

constexpr int kInputFd = STDIN_FILENO;
constexpr int kOutputFd = STDOUT_FILENO;
// Long enough for the rest of an escape sequence to arrive over a slow link,
// short enough that Esc feels immediate.
constexpr int kDefaultEscapeDelayMs = 25;

// Any-motion tracking in the SGR encoding (the X10 encoding as a fallback
// for terminals without it). Basic and button-event tracking come first for
// terminals that do not know any-motion tracking.
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

std::uint64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

bool LooksLikeMouseTerminal(const char* term) {
  std::string_view t = term == nullptr ? "" : term;
  for (std::string_view family : {"xterm", "tmux", "screen", "rxvt", "vte", "gnome", "konsole", "alacritty", "kitty", "foot"}) {
    if (t.find(family) != std::string_view::npos) return true;
  }
  return false;
}

int EscapeDelayMs() {
  const char* value = std::getenv("ESCDELAY");
  if (value == nullptr || *value == '\0') return kDefaultEscapeDelayMs;
  char* end = nullptr;
  long ms = std::strtol(value, &end, 10);
  if (*end != '\0' || ms < 0 || ms > 10000) return kDefaultEscapeDelayMs;
  return static_cast<int>(ms);
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

struct TerminalBackend::Impl {
  bool open = false;
  termios saved_modes{};
  bool have_saved_modes = false;
  bool mouse = false;
  terminal::TermCaps caps;
  terminal::CellPainter painter;
  terminal::ScreenWriter writer;
  int escape_delay_ms = kDefaultEscapeDelayMs;
  int rows = kScreenRows, columns = kScreenColumns;  // the terminal's size
  std::string output;  // what one update sends, written at once

  // What the program wants shown.
  std::uint8_t wanted[kScreenBytes] = {};
  bool have_wanted = false;
  CursorState cursor;

  // A terminal smaller than the screen holds the program: its clock stands
  // still meanwhile, so a notice that is due to stay three seconds still
  // stays three seconds once the user can see it.
  bool too_small = false;
  bool request_shown = false;
  std::uint64_t held_since = 0;
  std::uint64_t held_total = 0;

  InputDecoder decoder;
  std::string input;               // bytes read, not yet decoded
  std::uint64_t input_waiting_since = 0;  // when an incomplete sequence began to wait
  // The BIOS buffer is full: the rest of the input waits here, and no more
  // is read from the terminal, until the program has taken a key. A paste
  // longer than the buffer so arrives whole, the terminal holding what we
  // do not read yet.
  bool keys_wait_for_room = false;

  std::string after_close;

  void Send() {
    WriteAll(kOutputFd, output);
    output.clear();
  }

  // --- the screen ---

  void UpdateSize() {
    winsize ws{};
    if (ioctl(kOutputFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      if (ws.ws_row != rows || ws.ws_col != columns) {
        rows = ws.ws_row;
        columns = ws.ws_col;
        ArmCrashRestore();  // the region to restore is the whole new screen
      }
    }
    writer.SetSize(rows, columns);
    bool small = rows < kScreenRows || columns < kScreenColumns;
    std::uint64_t now = MonotonicMs();
    if (small && !too_small) held_since = now;
    if (!small && too_small) {
      held_total += now - held_since;
      ForgetPointer();  // its reports were dropped meanwhile
    }
    too_small = small;
  }

  std::uint64_t Now() const {
    std::uint64_t now = MonotonicMs();
    return now - held_total - (too_small ? now - held_since : 0);
  }

  // The request to enlarge, wrapped at blanks to fit however small the
  // terminal is.
  void ShowRequest() {
    std::string request = "Please enlarge the terminal to at least 80 x 25 (now " + std::to_string(columns) + "x" +
                          std::to_string(rows) + ")";
    std::vector<std::string> lines;
    std::string_view rest = request;
    while (!rest.empty() && static_cast<int>(lines.size()) < rows) {
      std::size_t width = static_cast<std::size_t>(columns > 0 ? columns : 1);
      std::size_t take = rest.size();
      if (take > width) {
        std::size_t blank = rest.rfind(' ', width);
        take = blank == std::string_view::npos || blank == 0 ? width : blank;
      }
      lines.emplace_back(rest.substr(0, take));
      rest.remove_prefix(take);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    writer.ShowLines(lines, output);
    Send();
    request_shown = true;
  }

  void Draw() {
    if (!open) return;
    if (too_small) {
      ShowRequest();
      return;
    }
    if (request_shown) {
      request_shown = false;
      writer.Invalidate();
    }
    if (!have_wanted) return;
    const bool shape_changed = writer.CursorShapeChanged();
    writer.Update(wanted, cursor, output);
    Send();
    // From now on a crash must give the terminal its own cursor shape back.
    if (writer.CursorShapeChanged() != shape_changed) ArmCrashRestore();
  }

  void RedrawAll() {
    if (!open) return;
    writer.Invalidate();
    Draw();
  }

  // --- taking and giving back the terminal ---

  void MouseReporting(bool on) {
    if (mouse) output += on ? kMouseOn : kMouseOff;
  }

  void ArmCrashRestore() {
    if (!open || !have_saved_modes) return;
    std::string reset;
    if (mouse) reset += kMouseOff;
    if (!caps.csr.empty()) caps.csr.Append(reset, 0, rows - 1);
    reset += caps.sgr0;
    if (!caps.rmacs.empty() && reset.find(caps.rmacs) == std::string::npos) reset += caps.rmacs;
    reset += caps.op;
    reset += caps.cnorm;
    if (writer.CursorShapeChanged()) reset += caps.normal_cursor_shape;
    reset += caps.rmcup;
    terminal::ArmCrashRestore(kOutputFd, kInputFd, saved_modes, reset);
  }

  // The terminal modes while the program runs: keys one at a time, no echo,
  // Enter as CR, Ctrl-C and Ctrl-Z still signals, no flow control; output as
  // it is sent.
  void ProgramModes() {
    if (!have_saved_modes) return;
    termios modes = saved_modes;
    modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
    modes.c_lflag |= ISIG | NOFLSH;
    // No output flow control: Ctrl-S would freeze the screen (and a program
    // whose output is stopped cannot even end), and Ctrl-S and Ctrl-Q are
    // ordinary keys here.
    modes.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON));
    modes.c_oflag &= static_cast<tcflag_t>(~ONLCR);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(kInputFd, TCSADRAIN, &modes);
  }

  void ShellModes() {
    if (have_saved_modes) tcsetattr(kInputFd, TCSADRAIN, &saved_modes);
  }

  // Takes the terminal: the alternate screen, the line-drawing set ready,
  // cursor keys in their normal mode, mouse reports. The screen is drawn
  // anew at the next update.
  void Take() {
    ProgramModes();
    output += caps.smcup;
    output += caps.enacs;
    output += caps.rmkx;
    MouseReporting(true);
    Send();
    writer.Forget();
  }

  // Gives the terminal back as the shell had it.
  void GiveBack() {
    MouseReporting(false);
    writer.Release(output);
    if (caps.rmcup.empty()) {
      // No alternate screen: the shell goes on below the picture.
      caps.cup.Append(output, rows - 1, 0);
      output += "\r\n";
    }
    output += caps.rmcup;
    Send();
    ShellModes();
  }

  // SIGTSTP: give the terminal back as the shell had it, stop, and take it
  // again when continued.
  void Suspend() {
    GiveBack();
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
    terminal::TakeSignal(Noted::kContinue);  // the continue that ended the stop: taken here
    Resume();
  }

  void Resume() {
    ForgetPointer();  // it moved while the terminal was the shell's
    Take();
    UpdateSize();
    RedrawAll();
  }

  // --- input ---

  // Decodes what has been read. Returns true when something was delivered
  // to the machine.
  bool DecodeInput(bool final) {
    bool delivered = false;
    keys_wait_for_room = false;
    while (!input.empty()) {
      DecodedInput d = decoder.Decode(input, final);
      if (d.kind == DecodedInput::kIncomplete) break;
      // While the program is held for a larger terminal, what the user does
      // to a screen they cannot see is dropped; a break still ends it.
      if (d.kind == DecodedInput::kKey && !too_small) {
        if (!DeliverKey(d.key)) {
          keys_wait_for_room = true;  // the key stays in the input
          break;
        }
        delivered = true;
      }
      input.erase(0, d.length);
      switch (d.kind) {
        case DecodedInput::kMouse:
          if (too_small) break;
          // A press is a press even when the release of the button before
          // it was lost.
          if (d.pressed) DeliverMouse(d.row, d.column, d.buttons & ~d.pressed);
          DeliverMouse(d.row, d.column, d.buttons);
          delivered = true;
          break;
        case DecodedInput::kWheel:
          if (too_small) break;
          DeliverWheel(d.notches);
          delivered = true;
          break;
        case DecodedInput::kBreak:
          DeliverBreak();
          delivered = true;
          break;
        default:
          break;
      }
    }
    bool waiting = !input.empty() && !keys_wait_for_room;
    input_waiting_since = waiting ? (input_waiting_since ? input_waiting_since : MonotonicMs()) : 0;
    return delivered;
  }

  // Reads what is there. The terminal gone (end of input, an error) ends the
  // program as a hang-up does.
  void ReadInput() {
    char buffer[4096];
    for (;;) {
      ssize_t n = read(kInputFd, buffer, sizeof buffer);
      if (n > 0) {
        input.append(buffer, static_cast<std::size_t>(n));
        return;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      DeliverTermination(SIGHUP);
    }
  }

  // Acts on the signals noted since the last wait. Returns true when
  // something was delivered.
  bool HandleSignals() {
    terminal::DrainSignalWakeFd();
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

  void Wait(int timeout_ms) {
    std::uint64_t deadline = timeout_ms < 0 ? 0 : MonotonicMs() + static_cast<std::uint64_t>(timeout_ms);
    for (;;) {
      bool delivered = HandleSignals();
      delivered |= DecodeInput(false);
      if (delivered) return;

      std::uint64_t now = MonotonicMs();
      int wait_ms = -1;
      // Held for a larger terminal: no timeout runs out meanwhile. A poll
      // (no timeout at all) still returns at once, so that a break or a
      // signal noticed by it is acted on.
      if (timeout_ms == 0 || (timeout_ms > 0 && !too_small)) {
        if (now >= deadline) return;
        wait_ms = static_cast<int>(deadline - now);
      }
      if (input_waiting_since != 0) {
        std::uint64_t give_up = input_waiting_since + static_cast<std::uint64_t>(escape_delay_ms);
        if (now >= give_up) {
          if (DecodeInput(true)) return;
          continue;
        }
        int left = static_cast<int>(give_up - now);
        if (wait_ms < 0 || left < wait_ms) wait_ms = left;
      }

      // Input waiting for room in the BIOS buffer: the terminal is not read
      // meanwhile (it holds the rest), only signals are waited for.
      pollfd fds[2] = {{terminal::SignalWakeFd(), POLLIN, 0}, {kInputFd, POLLIN, 0}};
      int ready = poll(fds, keys_wait_for_room ? 1 : 2, wait_ms);
      if (ready < 0) {
        if (errno == EINTR) continue;
        DeliverTermination(SIGHUP);
      }
      if (keys_wait_for_room) continue;
      if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) ReadInput();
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
      return std::string("TERM=") + term + " is not a known terminal type: set TERM to your terminal's type";
    case terminal::TermCheck::kCannotAddress:
      return std::string("TERM=") + term + " cannot move the cursor: use a full-screen terminal type";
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
  bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  m.have_saved_modes = tcgetattr(kInputFd, &m.saved_modes) == 0;
  m.escape_delay_ms = EscapeDelayMs();

  if (!terminal::InstallSignalHandlers()) throw std::runtime_error("cannot set up signal handling");
  if (!terminal::LoadCaps(nullptr, kOutputFd, m.caps) || m.caps.cup.empty()) {
    terminal::UninstallSignalHandlers();
    throw std::runtime_error("cannot take the terminal");
  }

  const char* no_color = std::getenv("NO_COLOR");
  bool colours = !(no_color != nullptr && *no_color != '\0');
  terminal::ColourMode mode = terminal::ColourMode::kMonochrome;
  if (colours && m.caps.colours >= 16) {
    mode = terminal::ColourMode::kSixteen;
  } else if (colours && m.caps.colours >= 8) {
    mode = terminal::ColourMode::kEight;
  }
  m.painter.Prepare(utf8, mode, m.caps.smacs.empty() ? std::string() : m.caps.acsc);
  m.writer.Setup(m.caps, m.painter);
  caps.monochrome = mode == terminal::ColourMode::kMonochrome;

  m.mouse = !m.caps.kmous.empty() || LooksLikeMouseTerminal(std::getenv("TERM"));
  caps.mouse = m.mouse;

  m.open = true;
  m.rows = m.caps.height;
  m.columns = m.caps.width;
  m.too_small = false;
  m.held_total = 0;
  m.request_shown = false;
  m.output.reserve(16384);
  m.ArmCrashRestore();
  m.Take();
  m.UpdateSize();
  if (m.too_small) m.ShowRequest();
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
    WriteAll(STDERR_FILENO, m.after_close);
    m.after_close.clear();
  }
}

void TerminalBackend::Present(const std::uint8_t* cells, const CursorState& cursor) {
  Impl& m = *impl_;
  std::memcpy(m.wanted, cells, sizeof m.wanted);
  m.have_wanted = true;
  m.cursor = cursor;
  m.Draw();
}

// On the alternate screen the last picture would vanish the moment it is
// drawn: only a terminal without one, where it stays, is sent it. A blank
// one is still left as one erase: some terminals keep to the normal screen
// though their entry has an alternate one (tmux with alternate-screen off),
// and a few bytes are all it costs where it is not seen.
void TerminalBackend::PresentLast(const std::uint8_t* cells, const CursorState& cursor) {
  Impl& m = *impl_;
  if (m.caps.rmcup.empty()) {
    Present(cells, cursor);
    return;
  }
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
    const std::uint8_t character = cells[2 * i], attribute = cells[2 * i + 1];
    if ((character != 0x00 && character != 0x20) || (attribute & 0x70) != 0) return;
  }
  if (!m.open || m.too_small) return;
  m.output += m.caps.sgr0;
  m.output += m.caps.clear;
  m.Send();
}

void TerminalBackend::WaitInput(int timeout_ms) {
  if (!impl_->open) return;
  impl_->Wait(timeout_ms);
}

std::uint64_t TerminalBackend::NowMs() { return impl_->Now(); }

void TerminalBackend::Beep() {
  if (impl_->open) WriteAll(kOutputFd, impl_->caps.bel);
}

void TerminalBackend::ShowAfterClose(const std::string& text) {
  if (impl_->open) {
    impl_->after_close += text;
  } else {
    WriteAll(STDERR_FILENO, text);
  }
}

}  // namespace pc
