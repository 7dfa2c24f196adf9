#include "setup/program.h"

namespace setup {
void SetupProgram() {}
}  // namespace setup
