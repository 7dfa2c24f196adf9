// Drive letters of the emulated PC.
//
// A letter names a host folder, as in a DOS emulator: "C:\QL\DATA" is the
// folder QL/DATA inside the folder mapped to C (names in it resolve without
// regard to case, like every DOS name). The letters are set before the
// program runs, from QL_DRIVES ("C=/home/ann/dos;D=/mnt/quorlan") and from
// the command line, and stay for the life of the process.
//
// The current drive is the mapped drive whose folder holds the current
// directory (the deepest such); a name that starts with "\" starts at its
// root. Inside a drive ".." never leaves it: at the root it stays there, as
// on DOS. A letter that is not mapped names nothing ("path not found"); with
// no current drive, "\" is the root of the host's file system and a relative
// name is the host's own.
#pragma once

#include <string>
#include <string_view>

namespace pc::dos {

// Maps one drive from "LETTER=FOLDER" (either case of letter); a later
// mapping of a letter replaces an earlier one. Returns an empty text, or
// what is wrong in a few words ("not a drive letter", "No such file or
// directory", "Not a directory"), the drive table then unchanged.
std::string MapDrive(std::string_view assignment);
// Maps every "LETTER=FOLDER" of a list separated by ";" (empty entries
// count for nothing). Returns what is wrong with the first bad entry, with
// that entry in front ("X=/nowhere: No such file or directory"); the
// entries before it stay mapped.
std::string MapDriveList(std::string_view list);
void ClearDrives();

// The host path a DOS name stands for, "\" turned into "/", before case is
// resolved. False when the name starts with a letter that is not mapped.
bool DriveHostPath(std::string_view name, std::string& path);

}  // namespace pc::dos
