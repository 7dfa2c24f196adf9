#include "pc/terminal_backend.h"
#include "setup/program.h"

int main(int argc, char** argv) {
  return pc::RunOnTerminal(argc, argv, "qlsetup",
                           "qlsetup - the setup utility of the Quorlan 3.10 package, version 1.01.\n"
                           "Sets the colours of the package's screens, the desktop pattern and the data\n"
                           "directory, and saves them in QL3.DAT in the current directory.\n",
                           setup::SetupProgram);
}
