// The data-file directory screen: edits and tests DataPath.
#pragma once

namespace setup {

void EditDataPath();

}  // namespace setup
