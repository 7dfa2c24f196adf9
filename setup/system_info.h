// The system-information screen: date, time, mouse, DOS version, EMS, adapter and data path.
#pragma once

namespace setup {

void ShowSystemInfo();

}  // namespace setup
