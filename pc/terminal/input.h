// Reading the terminal: its modes while the program runs, the bytes read,
// the key decoder, the escape delay, and the keys that wait on the host's
// side while the BIOS keyboard buffer is full.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>

#include "pc/terminal/key_decoder.h"

namespace pc::terminal {

// The terminal modes while the program runs, from the shell's `modes`: keys
// one at a time, no echo, Enter as CR, Ctrl-C and Ctrl-Z still signals, no
// flow control; output as it is sent.
void SetProgramModes(int fd, const termios& modes);

class TerminalInput {
 public:
  // At the start: the escape delay, from ESCDELAY when it is set sensibly.
  void Start();

  // Reads what is there on `fd`. The terminal gone (end of input, an error)
  // ends the program as a hang-up does.
  void Read(int fd);

  // Decodes what has been read and hands it to the machine. While the
  // program is `held` for a larger terminal, what the user does to a screen
  // they cannot see is dropped; a break still ends it. Returns true when
  // something was delivered.
  bool Decode(bool final, bool held);

  // The BIOS buffer is full: the rest of the input waits here, and no more
  // is read from the terminal, until the program has taken a key. A paste
  // longer than the buffer so arrives whole, the terminal holding what we
  // do not read yet.
  bool WaitsForRoom() const { return keys_wait_for_room_; }

  // An incomplete sequence waits for the rest of it: the milliseconds left
  // before the escape delay gives up on it (0 when it is due), or -1 when
  // nothing waits.
  int EscapeDelayLeft(std::uint64_t now) const;

 private:
  InputDecoder decoder_;
  std::string bytes_;                      // read, not yet decoded
  std::uint64_t waiting_since_ = 0;        // when an incomplete sequence began to wait
  int escape_delay_ms_ = 0;
  bool keys_wait_for_room_ = false;
};

}  // namespace pc::terminal
