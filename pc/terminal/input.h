// Reading the terminal: its modes while the program runs, the bytes read,
// the key decoder, the escape delay, and the host queue where what was read
// waits while the BIOS keyboard buffer is full.
#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "pc/terminal/key_decoder.h"

namespace pc::terminal {

// The terminal modes while the program runs, from the shell's `modes`: keys
// one at a time, no echo, Enter as CR, Ctrl-C and Ctrl-Z still signals, no
// flow control; output as it is sent.
void SetProgramModes(int fd, const termios& modes);

class TerminalInput {
 public:
  // At the start: the escape delay, from ESCDELAY when it is set sensibly;
  // the terminal's own key strings and paste marks.
  void Start(std::vector<TermKey> keys, std::string paste_start, std::string paste_end);

  // Reads what is there on `fd`. The terminal gone (end of input, an error)
  // ends the program as a hang-up does.
  void Read(int fd);

  // Decodes everything that has been read into the host queue, and hands
  // the machine what the BIOS buffer has room for. A break acts at once,
  // however much waits before it. While the program is `held` for a larger
  // terminal, what the user does to a screen they cannot see is dropped; a
  // break still ends it. Returns true when something was delivered.
  bool Decode(bool final, bool held);

  // Input waits in the host queue for room in the BIOS buffer: the terminal
  // is to be read as soon as it has more, so that a break behind it is seen.
  bool Backlog() const { return !queue_.empty(); }

  // An incomplete sequence waits for the rest of it: the milliseconds left
  // before the escape delay gives up on it (0 when it is due), or -1 when
  // nothing waits.
  int EscapeDelayLeft(std::uint64_t now) const;

 private:
  bool DeliverQueued();

  struct Queued {
    DecodedInput input;
    std::uint32_t paste;  // the paste a key came in (0: typed)
  };

  InputDecoder decoder_;
  std::string bytes_;                      // read, not yet decoded
  std::deque<Queued> queue_;               // decoded, not yet delivered
  std::uint32_t pastes_ = 0;               // pastes begun so far; numbers them
  std::uint64_t waiting_since_ = 0;        // when an incomplete sequence began to wait
  int escape_delay_ms_ = 0;
};

}  // namespace pc::terminal
