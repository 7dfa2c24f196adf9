#include "setup/system_info.h"

namespace setup {

// Not built yet: returns to the main menu at once.
void ShowSystemInfo() {}

}  // namespace setup
