#include "docview/viewer.h"
#include "pc/terminal_backend.h"

int main(int argc, char** argv) {
  return pc::RunOnTerminal(argc, argv, "qldoc",
                           "qldoc - the documentation viewer of the Quorlan 3.10 package.\n"
                           "Shows QL.DOC from the current directory in a full-screen scrolling list.\n",
                           docview::DocProgram);
}
