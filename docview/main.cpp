#include "docview/viewer.h"
#include "pc/terminal/program_front.h"

int main(int argc, char** argv) {
  const pc::ProgramFront front = {
      .name = "qldoc",
      .summary =
          "qldoc - the documentation viewer of the Quorlan 3.10 package.\n"
          "Shows QL.DOC from the current directory in a full-screen scrolling list.\n",
      .help =
          "\n"
          "Keys: Up/Down, PgUp/PgDn, Home/End move the bar; Enter or Esc ends.\n"
          "The mouse wheel scrolls.\n"
          "\n"
          "Exit status: 0 after a normal end (also when QL.DOC is missing), 1 without\n"
          "a usable terminal, 2 for a wrong argument, 255 after Ctrl-C, and the DOS\n"
          "error number after a file error.\n",
  };
  return pc::RunOnTerminal(argc, argv, front, docview::DocProgram);
}
