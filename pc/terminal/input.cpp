#include "pc/terminal/input.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "pc/machine.h"
#include "pc/terminal/clock.h"

namespace pc::terminal {
namespace {

// Long enough for the rest of an escape sequence to arrive over a slow link,
// short enough that Esc feels immediate.
constexpr int kDefaultEscapeDelayMs = 25;

int EscapeDelayMs() {
  const char* value = std::getenv("ESCDELAY");
  if (value == nullptr || *value == '\0') return kDefaultEscapeDelayMs;
  char* end = nullptr;
  long ms = std::strtol(value, &end, 10);
  if (*end != '\0' || ms < 0 || ms > 10000) return kDefaultEscapeDelayMs;
  return static_cast<int>(ms);
}

}  // namespace

void SetProgramModes(int fd, const termios& shell) {
  termios modes = shell;
  modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
  modes.c_lflag |= ISIG | NOFLSH;
  // No output flow control: Ctrl-S would freeze the screen (and a program
  // whose output is stopped cannot even end), and Ctrl-S and Ctrl-Q are
  // ordinary keys here.
  modes.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON));
  modes.c_oflag &= static_cast<tcflag_t>(~ONLCR);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSADRAIN, &modes);
}

void TerminalInput::Start() { escape_delay_ms_ = EscapeDelayMs(); }

void TerminalInput::Read(int fd) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes_.append(buffer, static_cast<std::size_t>(n));
      return;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    DeliverTermination(SIGHUP);
  }
}

bool TerminalInput::Decode(bool final, bool held) {
  bool delivered = false;
  keys_wait_for_room_ = false;
  while (!bytes_.empty()) {
    DecodedInput d = decoder_.Decode(bytes_, final);
    if (d.kind == DecodedInput::kIncomplete) break;
    if (d.kind == DecodedInput::kKey && !held) {
      if (!DeliverKey(d.key)) {
        keys_wait_for_room_ = true;  // the key stays in the input
        break;
      }
      delivered = true;
    }
    bytes_.erase(0, d.length);
    switch (d.kind) {
      case DecodedInput::kMouse:
        if (held) break;
        // A press is a press even when the release of the button before it
        // was lost.
        if (d.pressed) DeliverMouse(d.row, d.column, d.buttons & ~d.pressed);
        DeliverMouse(d.row, d.column, d.buttons);
        delivered = true;
        break;
      case DecodedInput::kWheel:
        if (held) break;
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
  const bool waiting = !bytes_.empty() && !keys_wait_for_room_;
  waiting_since_ = waiting ? (waiting_since_ ? waiting_since_ : MonotonicMs()) : 0;
  return delivered;
}

int TerminalInput::EscapeDelayLeft(std::uint64_t now) const {
  if (waiting_since_ == 0) return -1;
  const std::uint64_t give_up = waiting_since_ + static_cast<std::uint64_t>(escape_delay_ms_);
  return now >= give_up ? 0 : static_cast<int>(give_up - now);
}

}  // namespace pc::terminal
