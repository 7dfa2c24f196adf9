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
          "  -h, --help     show this text and exit\n"
          "  -V, --version  show the version and exit\n"
          "\n"
          "Keys: Up/Down move the bar a line, PgUp/PgDn a page, Home/End to the first\n"
          "or last line; Enter or Esc ends. Mouse: moving it up or down moves the bar,\n"
          "the wheel scrolls, the left button is Enter, the right button Esc.\n"
          "\n"
          "Exit status:\n"
          "  0        normal end, also when QL.DOC is missing (a notice says so)\n"
          "  1        no usable terminal\n"
          "  2        a wrong argument on the command line\n"
          "  2-6      a file error: 2 file not found, 3 path not found, 4 too many\n"
          "           open files, 5 file access denied, 6 invalid file handle\n"
          "  152      drive not ready    161  read fault\n"
          "  203      out of memory\n"
          "  255      ended with Ctrl-C\n"
          "  128+N    ended by signal N (SIGTERM, SIGHUP)\n"
          "A file error prints \"Runtime error N at SSSS:OOOO.\" on the way out.\n"
          "See qldoc(1).\n",
  };
  return pc::RunOnTerminal(argc, argv, front, docview::DocProgram);
}
