#include "pc/terminal/program_front.h"
#include "setup/program.h"

int main(int argc, char** argv) {
  const pc::ProgramFront front = {
      .name = "qlsetup",
      .summary =
          "qlsetup - the setup utility of the Quorlan 3.10 package.\n"
          "Sets the colours of the package's screens, the desktop pattern and the data\n"
          "directory, and saves them in QL3.DAT in the current directory.\n",
      .help =
          "\n"
          "Keys: Up/Down or the highlighted letter pick a menu item, Enter runs it,\n"
          "Esc goes back (in the main menu: quits without saving). \"Save Setup Info\"\n"
          "writes QL3.DAT. The mouse picks and runs items too.\n"
          "\n"
          "Exit status: 0 after a normal end, 1 without a usable terminal or when the\n"
          "program file is damaged, 2 for a wrong argument, 255 after Ctrl-C, and the\n"
          "DOS error number after a file error (5 file access denied, 100 disk read\n"
          "error, 101 disk write error, ...).\n",
  };
  return pc::RunOnTerminal(argc, argv, front, setup::SetupProgram);
}
