#include "pc/terminal_backend.h"

#include <langinfo.h>
#include <ncurses.h>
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

#include "pc/keys.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/runtime.h"
#include "pc/terminal_cells.h"
#include "pc/terminal_info.h"
#include "pc/terminal_signals.h"

#ifndef QL_VERSION
#define QL_VERSION "1.01"
#endif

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

// A terminfo string capability, empty when the terminal has none.
std::string Capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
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
  SCREEN* screen = nullptr;
  termios saved_modes{};
  bool have_saved_modes = false;
  bool mouse = false;
  terminal::CellPainter painter;
  int escape_delay_ms = kDefaultEscapeDelayMs;

  // What the program wants shown, and what the terminal shows.
  std::uint8_t wanted[kScreenBytes] = {};
  std::uint8_t shown[kScreenBytes] = {};
  bool have_wanted = false;
  bool shown_valid = false;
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

  std::string after_close;

  // --- the screen ---

  void UpdateSize() {
    winsize ws{};
    if (ioctl(kOutputFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      if (ws.ws_row != LINES || ws.ws_col != COLS) resizeterm(ws.ws_row, ws.ws_col);
    }
    bool small = LINES < kScreenRows || COLS < kScreenColumns;
    std::uint64_t now = MonotonicMs();
    if (small && !too_small) held_since = now;
    if (!small && too_small) held_total += now - held_since;
    too_small = small;
  }

  std::uint64_t Now() const {
    std::uint64_t now = MonotonicMs();
    return now - held_total - (too_small ? now - held_since : 0);
  }

  // The request to enlarge, wrapped at blanks to fit however small the
  // terminal is.
  void ShowRequest() {
    erase();
    std::string request = "Please enlarge the terminal to at least 80 x 25 (now " + std::to_string(COLS) + "x" +
                          std::to_string(LINES) + ")";
    int row = 0;
    std::string_view rest = request;
    while (!rest.empty() && row < LINES) {
      std::size_t width = static_cast<std::size_t>(COLS > 0 ? COLS : 1);
      std::size_t take = rest.size();
      if (take > width) {
        std::size_t blank = rest.rfind(' ', width);
        take = blank == std::string_view::npos || blank == 0 ? width : blank;
      }
      mvaddnstr(row++, 0, rest.data(), static_cast<int>(take));
      rest.remove_prefix(take);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    curs_set(0);
    refresh();
    request_shown = true;
    shown_valid = false;
  }

  void Draw() {
    if (!open) return;
    if (too_small) {
      ShowRequest();
      return;
    }
    if (request_shown) {
      erase();
      request_shown = false;
      shown_valid = false;
    }
    if (!have_wanted) return;
    cchar_t cell;
    for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
      std::uint8_t ch = wanted[2 * i], attr = wanted[2 * i + 1];
      if (shown_valid && shown[2 * i] == ch && shown[2 * i + 1] == attr) continue;
      painter.Paint(ch, attr, &cell);
      mvadd_wch(i / kScreenColumns, i % kScreenColumns, &cell);
    }
    std::memcpy(shown, wanted, sizeof shown);
    shown_valid = true;
    if (cursor.visible && cursor.row >= 0 && cursor.row < kScreenRows && cursor.column >= 0 &&
        cursor.column < kScreenColumns) {
      leaveok(stdscr, FALSE);
      move(cursor.row, cursor.column);
      curs_set(1);
    } else {
      // A hidden cursor may stay wherever the update leaves it.
      leaveok(stdscr, TRUE);
      curs_set(0);
    }
    refresh();
  }

  void RedrawAll() {
    if (!open) return;
    clearok(curscr, TRUE);
    shown_valid = false;
    Draw();
  }

  // --- taking and giving back the terminal ---

  // Straight to the terminal: the mouse modes are the terminal's, not the
  // screen's, so they need not keep order with what ncurses has buffered.
  void MouseReporting(bool on) {
    if (mouse) WriteAll(kOutputFd, on ? kMouseOn : kMouseOff);
  }

  std::string CrashResetSequence() const {
    std::string reset;
    if (mouse) reset += kMouseOff;
    reset += Capability("sgr0");
    reset += Capability("op");
    reset += Capability("cnorm");
    reset += Capability("rmcup");
    return reset;
  }

  // SIGTSTP: give the terminal back as the shell had it, stop, and take it
  // again when continued.
  void Suspend() {
    MouseReporting(false);
    endwin();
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
    Resume();
  }

  void Resume() {
    reset_prog_mode();
    MouseReporting(true);
    UpdateSize();
    RedrawAll();
  }

  // --- input ---

  // Decodes what has been read. Returns true when something was delivered
  // to the machine.
  bool DecodeInput(bool final) {
    bool delivered = false;
    while (!input.empty()) {
      DecodedInput d = decoder.Decode(input, final);
      if (d.kind == DecodedInput::kIncomplete) break;
      input.erase(0, d.length);
      // While the program is held for a larger terminal, what the user does
      // to a screen they cannot see is dropped; a break still ends it.
      switch (d.kind) {
        case DecodedInput::kKey:
          if (too_small) break;
          DeliverKey(d.key);
          delivered = true;
          break;
        case DecodedInput::kMouse:
          if (too_small) break;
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
    input_waiting_since = input.empty() ? 0 : (input_waiting_since ? input_waiting_since : MonotonicMs());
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
      // Held for a larger terminal: no timeout runs out meanwhile.
      if (timeout_ms >= 0 && !too_small) {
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

      pollfd fds[2] = {{kInputFd, POLLIN, 0}, {terminal::SignalWakeFd(), POLLIN, 0}};
      int ready = poll(fds, 2, wait_ms);
      if (ready < 0) {
        if (errno == EINTR) continue;
        DeliverTermination(SIGHUP);
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) ReadInput();
      if (fds[0].revents & POLLNVAL) DeliverTermination(SIGHUP);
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
  std::setlocale(LC_ALL, "");
  bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  m.have_saved_modes = tcgetattr(kInputFd, &m.saved_modes) == 0;
  m.escape_delay_ms = EscapeDelayMs();

  // Our handlers go in first: ncurses then leaves SIGINT, SIGTERM, SIGTSTP
  // and SIGWINCH to us.
  if (!terminal::InstallSignalHandlers()) throw std::runtime_error("cannot set up signal handling");
  m.screen = newterm(nullptr, stdout, stdin);
  if (m.screen == nullptr) {
    terminal::UninstallSignalHandlers();
    throw std::runtime_error("cannot take the terminal");
  }
  set_term(m.screen);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Input is read and decoded here, not by ncurses; and ncurses must not cut
  // an update short because a key is waiting that it will never read.
  keypad(stdscr, FALSE);
  typeahead(-1);
  // Let ncurses scroll the terminal for a scrolled region instead of
  // redrawing it.
  idlok(stdscr, TRUE);
  scrollok(stdscr, FALSE);

  const char* no_color = std::getenv("NO_COLOR");
  bool colours = has_colors() && !(no_color != nullptr && *no_color != '\0');
  terminal::ColourMode mode = terminal::ColourMode::kMonochrome;
  if (colours && start_color() == OK && COLORS >= 8) {
    if (COLORS >= 16 && COLOR_PAIRS >= terminal::kPairsForSixteen) {
      mode = terminal::ColourMode::kSixteen;
    } else if (COLOR_PAIRS >= terminal::kPairsForEight) {
      mode = terminal::ColourMode::kEight;
    }
  }
  // Pair 0 is left to the terminal's own colours (every cell has a pair of
  // its own above 0): ncurses ends each update by going back to pair 0, and
  // then needs no colours of its own to do so.
  if (mode != terminal::ColourMode::kMonochrome) use_default_colors();
  terminal::InitColourPairs(mode);
  m.painter.Prepare(utf8, mode);
  caps.monochrome = mode == terminal::ColourMode::kMonochrome;

  m.mouse = !Capability("kmous").empty() || LooksLikeMouseTerminal(std::getenv("TERM"));
  caps.mouse = m.mouse;
  m.MouseReporting(true);

  if (m.have_saved_modes) terminal::ArmCrashRestore(kOutputFd, kInputFd, m.saved_modes, m.CrashResetSequence());

  m.open = true;
  m.too_small = false;
  m.held_total = 0;
  m.shown_valid = false;
  m.request_shown = false;
  m.UpdateSize();
  if (m.too_small) m.ShowRequest();
  return caps;
}

void TerminalBackend::Close() {
  Impl& m = *impl_;
  if (!m.open) return;
  m.open = false;
  m.MouseReporting(false);
  curs_set(1);
  endwin();
  delscreen(m.screen);
  m.screen = nullptr;
  if (m.have_saved_modes) tcsetattr(kInputFd, TCSADRAIN, &m.saved_modes);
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

void TerminalBackend::WaitInput(int timeout_ms) {
  if (!impl_->open) return;
  impl_->Wait(timeout_ms);
}

std::uint64_t TerminalBackend::NowMs() { return impl_->Now(); }

void TerminalBackend::Beep() {
  if (impl_->open) beep();
}

void TerminalBackend::ShowAfterClose(const std::string& text) {
  if (impl_->open) {
    impl_->after_close += text;
  } else {
    WriteAll(STDERR_FILENO, text);
  }
}

int RunOnTerminal(int argc, char** argv, const char* program, const char* summary, void (*main_sequence)()) {
  std::string usage = std::string("usage: ") + program + " [--help | --version]\n";
  if (argc > 1) {
    std::string_view arg = argv[1];
    if (argc == 2 && arg == "--help") {
      std::printf("%s\n%sIt takes no arguments.\n", summary, usage.c_str());
      return 0;
    }
    if (argc == 2 && arg == "--version") {
      std::printf("%s %s\n", program, QL_VERSION);
      return 0;
    }
    std::fprintf(stderr, "%s: unknown argument '%s'\n%s", program, argv[1], usage.c_str());
    return 2;
  }

  std::setlocale(LC_ALL, "");
  std::string problem = TerminalBackend::CheckTerminal();
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", program, problem.c_str());
    return 1;
  }

  int code;
  {
    TerminalBackend backend;
    code = RunProgram(backend, main_sequence);
    backend.Close();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  if (int signal_number = TerminatingSignal()) {
    // The terminal is back as it was; now end as that signal ends a process,
    // so that the shell sees what happened.
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal_number);
  }
  return code;
}

}  // namespace pc
