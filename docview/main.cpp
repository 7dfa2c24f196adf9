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
          "Keys: Up/Down, PgUp/PgDn, Home/End move the bar; Enter, Esc or q ends.\n"
          "/ or Ctrl-F finds a text (Enter to find, Esc to cancel); n or F3 finds it\n"
          "again further on, N further back. The mouse wheel scrolls.\n"
          "\n"
          "The document is read as UTF-8 when all of it is well-formed UTF-8 that the\n"
          "PC character set can show, and in the PC character set (code page 437)\n"
          "otherwise.\n"
          "\n"
          "Exit status: 0 after a normal end (also when QL.DOC is missing), 1 without\n"
          "a usable terminal or when FILE cannot be read, 2 for a wrong argument, 255\n"
          "after Ctrl-C, and the DOS error number after a file error.\n",
      .operand = "FILE",
      .take_operand = TakeDocName,
  };
  return pc::RunOnTerminal(argc, argv, front, docview::DocProgram);
}
