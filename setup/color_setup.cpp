#include "setup/color_setup.h"

namespace setup {

// Not built yet: returns to the main menu at once.
void RunColorSetupMenu() {}

}  // namespace setup
