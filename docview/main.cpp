#include <cstdio>
#include <cstring>
#include <string>

#include "docview/viewer.h"
#include "pc/host_file.h"
#include "pc/terminal/program_front.h"

namespace {

// The document the user named: one that cannot be read is reported here, in
// one line, before the terminal is taken.
int TakeDocName(const char* operand) {
  if (std::strcmp(operand, "-") == 0) {
    std::fprintf(stderr, "qldoc: cannot read a document from standard input (keys come from the terminal)\n");
    return 2;
  }
  const std::string problem = pc::HostFileProblem(operand);
  if (!problem.empty()) {
    std::fprintf(stderr, "qldoc: %s: %s\n", operand, problem.c_str());
    return 1;
  }
  docview::DocFileName = operand;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const pc::ProgramFront front = {
      .name = "qldoc",
      .summary =
          "qldoc - the documentation viewer of the Quorlan 3.10 package.\n"
          "Shows FILE, or QL.DOC from the current directory, in a full-screen scrolling list.\n",
      .help =
          "\n"
          "  -h, --help     show this text and exit\n"
          "  -V, --version  show the version and exit\n"
          "\n"
          "Keys: Down scrolls a line and puts the bar on the bottom row (from the\n"
          "second-last row only the bar moves), Up scrolls a line back and puts it on\n"
          "the top row; PgUp/PgDn a page, Home/End to the first or last line;\n"
          "Enter, Esc or q ends. / or Ctrl-F finds a text (Enter to find,\n"
          "Esc to cancel); n or F3 finds it again further on, N further back. Mouse:\n"
          "moving it up or down moves the bar, the wheel scrolls, the left button is\n"
          "Enter, the right button Esc.\n"
          "\n"
          "The document is read as UTF-8 when all of it is well-formed UTF-8 that the\n"
          "PC character set can show, and in the PC character set (code page 437)\n"
          "otherwise.\n"
          "\n"
          "Exit status:\n"
          "  0        normal end, also when QL.DOC is missing (a notice says so)\n"
          "  1        no usable terminal, or FILE cannot be read\n"
          "  2        a wrong argument on the command line\n"
          "  2-6      a file error: 2 file not found, 3 path not found, 4 too many\n"
          "           open files, 5 file access denied, 6 invalid file handle\n"
          "  152      drive not ready    161  read fault\n"
          "  203      out of memory\n"
          "  255      ended with Ctrl-C\n"
          "  128+N    ended by signal N (SIGTERM, SIGHUP)\n"
          "A file error prints \"Runtime error N at SSSS:OOOO.\" on the way out.\n"
          "See qldoc(1).\n",
      .operand = "FILE",
      .take_operand = TakeDocName,
  };
  return pc::RunOnTerminal(argc, argv, front, docview::DocProgram);
}
