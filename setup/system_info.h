// The system summary: date and time, mouse, system version, EMS switch,
// display adapter and data path, in a window until a key is pressed.
#pragma once

#include "pc/counted_string.h"

namespace setup {

// Changes nothing; leaves the window stack as it found it and the cursor
// hidden. An extended key is taken whole, so none of it reaches the menu.
void ShowSystemInfo();

// The clock as "h:mm:ss a.m."/"p.m.": hours after noon on a twelve-hour
// dial with a blank before a single digit ("13:07:45" is " 1:07:45 p.m."),
// hours up to noon as they are ("0:05:09 a.m.", "12:00:00 p.m.").
pc::String255 FormatTime();
// The date as month/day/years since 1900, without leading zeros
// ("12/10/92", "3/7/105").
pc::String255 FormatDate();

}  // namespace setup
