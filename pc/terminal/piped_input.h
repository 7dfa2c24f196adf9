// A document sent through a pipe: read from standard input before the
// terminal is taken, the keys then coming from the controlling terminal, as
// a pager takes them.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace pc {

// Standard input holds a document: a pipe, a socket or a file (not a
// terminal, and not a device such as /dev/null that a program is started
// with when no one gives it any input).
bool InputIsDocument();

// Reads standard input into `blocks` (of 64 KiB, the last one shorter) until
// its end, `most_bytes`, or the line end after `most_lines` lines, whichever
// comes first: an endless pipe must not keep the program from starting. An
// empty text, or what went wrong ("cannot read standard input: ...").
std::string ReadStandardInput(std::deque<std::string>& blocks, std::size_t most_bytes, std::size_t most_lines);

// Puts the controlling terminal (/dev/tty) in standard input's place, for
// the keys. An empty text, or what went wrong.
std::string KeysFromControllingTerminal();

}  // namespace pc
