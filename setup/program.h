// qlsetup's main sequence: the modules' start-up in order, then the main body.
#pragma once

namespace setup {
void SetupProgram();
}
