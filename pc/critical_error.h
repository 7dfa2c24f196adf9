// The critical-error prompt: what DOS itself does when a disk needs the
// user's attention. Private to pc/.
#pragma once

#include <string_view>

namespace pc::dos {

// Shows the problem and the file over the screen and waits for R (retry) or
// G / Esc (give up). The screen and the cursor come back as they were.
bool AskRetry(std::string_view problem, std::string_view file);

}  // namespace pc::dos
