/*
 * Turns bytes read from the terminal into PC input and hands it to the machine as fast as the
 * machine takes it. Read appends what the terminal sent to bytes_, and Decode consumes complete
 * inputs from the front of bytes_ into queue_. An incomplete sequence stays behind, and Decode
 * records when it began to wait; EscapeDelayLeft turns that time into a wait, and once it runs out
 * Decode is meant to be called with final set. A break clears the queue and is delivered at once,
 * ahead of anything already queued.
 */
#include "pc/terminal/input.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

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
  // A trailing non-digit, a negative value or anything over ten seconds falls back to the default,
  // so "12ms" is refused while "0" is accepted.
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
  // With ICANON off, VMIN 1 and VTIME 0 make a read return as soon as a single byte has arrived.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  // TCSADRAIN lets output already written go out before the modes change.
  tcsetattr(fd, TCSADRAIN, &modes);
}

void TerminalInput::Start(std::vector<TermKey> keys, std::string paste_start, std::string paste_end) {
  escape_delay_ms_ = EscapeDelayMs();
  decoder_.SetTermKeys(std::move(keys));
  decoder_.SetPasteMarks(std::move(paste_start), std::move(paste_end));
}

void TerminalInput::Read(int fd) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes_.append(buffer, static_cast<std::size_t>(n));
      // One successful read per call; anything still pending is left for the next poll.
      return;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // A would-block error only means nothing is there yet; zero bytes or any other error falls
    // through to a hang-up.
    DeliverTermination(SIGHUP);
  }
}

bool TerminalInput::Decode(bool final, bool held) {
  bool delivered = false;
  std::size_t at = 0;
  while (at < bytes_.size()) {
    DecodedInput d = decoder_.Decode(std::string_view(bytes_).substr(at), final);
    // An incomplete input consumes nothing, so its bytes stay at the front of bytes_ for the next
    // call.
    if (d.kind == DecodedInput::kIncomplete) break;
    at += d.length;
    switch (d.kind) {
      case DecodedInput::kBreak:
        // What was typed ahead goes with it, as the BIOS buffer's keys do.
        queue_.clear();
        DeliverBreak();
        delivered = true;
        break;
      case DecodedInput::kPasteStart:
        ++pastes_;
        break;
      case DecodedInput::kKey:
      case DecodedInput::kMouse:
      case DecodedInput::kWheel:
        // Pasted keys carry the number of their paste, and typed keys carry 0.
        if (!held) queue_.push_back({d, d.pasted ? pastes_ : 0});
        break;
      case DecodedInput::kPasteEnd:
        // The end mark is queued even while held, so it reaches the machine in order behind the
        // paste's keys.
        queue_.push_back({d, 0});
        break;
      default:
        break;
    }
  }
  bytes_.erase(0, at);
  delivered |= DeliverQueued();
  const bool waiting = !bytes_.empty();
  // Keeps the first time bytes were left undecoded, and resets to 0 once nothing waits.
  waiting_since_ = waiting ? (waiting_since_ ? waiting_since_ : MonotonicMs()) : 0;
  return delivered;
}

bool TerminalInput::DeliverQueued() {
  bool delivered = false;
  while (!queue_.empty()) {
    const DecodedInput& d = queue_.front().input;
    switch (d.kind) {
      case DecodedInput::kKey:
        // When DeliverKey refuses, the key is not popped, so it is tried first next time and the
        // queue's order is kept.
        if (!DeliverKey(d.key, queue_.front().paste)) return delivered;
        break;
      case DecodedInput::kMouse:
        if (d.buttons >= 0) {
          DeliverMouse(d.row, d.column, d.buttons);
        } else {
          DeliverMouseButton(d.row, d.column, d.button, d.down);
        }
        break;
      case DecodedInput::kWheel:
        DeliverWheel(d.notches);
        break;
      case DecodedInput::kPasteEnd:
        DeliverPasteEnd();
        break;
      default:
        break;
    }
    queue_.pop_front();
    delivered = true;
  }
  return delivered;
}

int TerminalInput::EscapeDelayLeft(std::uint64_t now) const {
  if (waiting_since_ == 0) return -1;
  const std::uint64_t give_up = waiting_since_ + static_cast<std::uint64_t>(escape_delay_ms_);
  // Example: waiting since 1000 with a 25 ms delay gives 15 at now 1010 and 0 at now 1030.
  return now >= give_up ? 0 : static_cast<int>(give_up - now);
}

}  // namespace pc::terminal
