/*
 * Describes qlsetup's command line and runs the program: the name, summary and help text, and one
 * repeatable value option, "--drive", whose values go to TakeDrives. main hands argc, argv, this
 * description and setup::SetupProgram to pc::RunOnTerminal and returns its result as the exit
 * status. TakeDrives maps QL_DRIVES first and then each --drive value, stopping at the first wrong
 * one.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/dos_drives.h"
#include "pc/terminal/program_front.h"
#include "pc/terminal/shown_name.h"
#include "setup/program.h"

namespace {

// The drive letters, from QL_DRIVES and then from each --drive, which wins
// for its letter. A wrong one is said in one line before the terminal is
// taken: a path typed later on a drive that is not there would only be
// "not found", with no word of why.
int TakeDrives(char* const* values, int count) {
  // getenv gives null when QL_DRIVES is unset; then only the --drive values are mapped.
  if (const char* list = std::getenv("QL_DRIVES")) {
    const std::string problem = pc::dos::MapDriveList(list);
    // An empty string means the list was accepted; any other text is the problem to report.
    if (!problem.empty()) {
      std::fprintf(stderr, "qlsetup: QL_DRIVES: %s\n", pc::ShownName(problem).c_str());
      // Status 2 is the help text's "a wrong drive", the same as for a wrong --drive below.
      return 2;
    }
  }
  // The values are mapped in command-line order, so a later value for a letter is mapped after an
  // earlier one; the first that fails stops the rest.
  for (int i = 0; i < count; ++i) {
    const std::string problem = pc::dos::MapDrive(values[i]);
    if (!problem.empty()) {
      std::fprintf(stderr, "qlsetup: --drive %s: %s\n", pc::ShownName(values[i]).c_str(), problem.c_str());
      return 2;
    }
  }
  // Zero: every drive letter was mapped.
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The exit statuses listed in the help text are the ones the program's parts end with, so this
  // table must follow any change to them.
  const pc::ProgramFront front = {
      .name = "qlsetup",
      .summary =
          "qlsetup - the setup utility of the Quorlan 3.10 package.\n"
          "Sets the colours of Quorlan's screens, the desktop pattern behind its main\n"
          "menu and the directory of its data files, shows a summary of the machine,\n"
          "and saves the settings in QL3.DAT in the current directory.\n",
      .help =
          "\n"
          "  -h, --help     show this text and exit\n"
          "  -V, --version  show the version and exit\n"
          "  --drive LETTER=FOLDER\n"
          "                 let the drive LETTER: stand for FOLDER (may be repeated;\n"
          "                 wins over QL_DRIVES, which lists LETTER=FOLDER;...)\n"
          "\n"
          "Keys: in a menu, Up/Down, Home/End or an item's highlighted letter move\n"
          "the bar, Enter runs the item, Esc goes back. In the main menu, Esc (like\n"
          "\"Quit To DOS\") ends the program WITHOUT saving: choose \"Save Setup Info\"\n"
          "first. In a form, type the value; Enter, Down and Up move between fields,\n"
          "Esc, PgUp and PgDn leave the form keeping what was typed; F1 shows help.\n"
          "Mouse: moving it up or down moves the bar, the left button is Enter, the\n"
          "right button Esc.\n"
          "\n"
          "Exit status:\n"
          "  0        normal end\n"
          "  1        no usable terminal, or the program file is damaged\n"
          "  2        a wrong argument on the command line, or a wrong drive\n"
          "  2-6      a file error: 2 file not found, 3 path not found, 4 too many\n"
          "           open files, 5 file access denied, 6 invalid file handle\n"
          "  100      QL3.DAT is shorter than its 668 bytes\n"
          "  101      disk full          150  disk write-protected\n"
          "  152      drive not ready    160  write fault    161  read fault\n"
          "  201-204  an internal error (range check, heap full, invalid pointer)\n"
          "  255      ended with Ctrl-C (\"User break\")\n"
          "  128+N    ended by signal N (SIGTERM, SIGHUP)\n"
          "A file or disk error prints its message and location on the way out.\n"
          "See qlsetup(1).\n",
      .value_option = "drive",
      .value_name = "LETTER=FOLDER",
      .value_repeats = true,
      .take_values = TakeDrives,
  };
  // SetupProgram is passed as the function that RunOnTerminal runs.
  return pc::RunOnTerminal(argc, argv, front, setup::SetupProgram);
}
