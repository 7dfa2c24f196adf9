#include "setup/data_path.h"

namespace setup {

// Not built yet: returns to the main menu at once.
void EditDataPath() {}

}  // namespace setup
