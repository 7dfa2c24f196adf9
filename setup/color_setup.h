// The colour menus: restore the built-in scheme or set the colours one by one.
#pragma once

namespace setup {

void RunColorSetupMenu();

}  // namespace setup
