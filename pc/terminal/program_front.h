// The common front of both programs' main: the command line, the check that
// there is a terminal to run on, and the way out by a terminating signal.
#pragma once

namespace pc {

struct ProgramFront {
  const char* name;     // the program's name, as in messages
  const char* summary;  // what the program is, for --help
  const char* help;     // the rest of --help: keys in brief, exit status
  // The name of the one optional operand in the usage line ("FILE"), or
  // nullptr when the program takes none.
  const char* operand = nullptr;
  // Called with the operand before the terminal is taken; gives 0 to go on,
  // or the exit code after it has said on stderr what is wrong.
  int (*take_operand)(const char* operand) = nullptr;
  // An option of the program's own that takes a value ("drive" for --drive
  // LETTER=FOLDER, "charset" for --charset=SET), or nullptr; `value_name`
  // names the value in the usage line, and `value_repeats` says it may be
  // given more than once. Its values, in the order given, go to
  // `take_values` before the terminal is taken, also when there are none
  // (the program may have defaults of its own to read); it gives 0 to go
  // on, or the exit code after it has said on stderr what is wrong.
  const char* value_option = nullptr;
  const char* value_name = nullptr;
  bool value_repeats = false;
  int (*take_values)(char* const* values, int count) = nullptr;
  // Called once the command line is taken, before the terminal is looked
  // for: 0 to go on, or the exit code after it has said what is wrong.
  int (*before_terminal)() = nullptr;
  // Runs instead of the main sequence when standard output is not a
  // terminal (a file or a pipe), and gives the exit code; nullptr: that is
  // refused as a missing terminal.
  int (*without_terminal)() = nullptr;
};

// -h/--help and -V/--version print a short text and give 0; any other option,
// or an operand the program does not take, prints the usage on stderr and
// gives 2; a missing or unusable terminal gives a message and 1. Otherwise
// the main sequence runs on the terminal and its exit code is returned.
int RunOnTerminal(int argc, char** argv, const ProgramFront& front, void (*main_sequence)());

}  // namespace pc
