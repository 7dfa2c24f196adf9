// The data file directory: where the package keeps its data files.
#pragma once

#include <string_view>

namespace setup {

// The user types the drive and directory into a field as wide as DataPath
// holds. The text is stored in WorkingSettings.DataPath, made to end in a
// backslash, and accepted only when the directory can be searched; a path
// that is not accepted stays in the field for correction until Esc, PgUp or
// PgDn leaves with it as typed. A text that fills the whole field and does
// not end in a backslash has no room for one and is refused as too long.
// Leaves the window stack as it found it, with the cursor hidden.
void EditDataPath();

// "Path Not Found" for 1.5 seconds over the directory window; leaves the
// cursor visible.
void PathNotFoundNotice();
// "Path Too Long" in the same place, for the same time.
void PathTooLongNotice();

// A directory search for the pattern, admitting every kind of entry, finds
// something. An existing directory always has its "." entry.
bool AnyEntryMatches(std::string_view pattern);

}  // namespace setup
