// The PC's sixteen colours by name, for the attributes of the setup
// program's windows: every attribute is written ComposeAttr(foreground,
// background) with these names.
#pragma once

#include "setupkit/screen_kit.h"

namespace setup {

inline constexpr int kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5, kBrown = 6,
                     kLightGrey = 7, kDarkGrey = 8, kLightBlue = 9, kLightGreen = 10, kLightCyan = 11,
                     kLightRed = 12, kLightMagenta = 13, kYellow = 14, kWhite = 15;

using setupkit::ComposeAttr;

}  // namespace setup
