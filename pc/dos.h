// DOS services on the host file system.
//
// Names are host paths relative to the current directory; "\" and "/" both
// separate directories, and a drive letter names the host folder it is
// mapped to (see dos_drives.h).
// As on DOS, case does not count: where the exact name does not exist, a
// name stands for an existing entry that matches it without regard to case
// (see host_names.h). Every call answers with a DOS error code, 0 for
// success.
//
// Only regular files are files: a name that leads to a device, a pipe or a
// socket is refused with access denied (5) before anything could block, and
// so is a directory where a file is wanted. A file without any write
// permission bit is read-only (the DOS attribute) for every caller, root
// included.
//
// A disk that needs the user's attention (no space left, quota, a read-only
// file system, an I/O error, no medium) is offered to the user before the
// caller sees a failure: a prompt on the screen names the problem and the
// file and offers Retry or Give up. Retry repeats the operation; Give up
// hands the caller the error (101 disk full, 150 write-protected, 152 drive
// not ready, 160 write fault, 161 read fault, 162 any other).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc::dos {

enum Error : std::uint16_t {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNoMoreFiles = 18,
  kReadPastEof = 100,
  kDiskFull = 101,
  kDiskWriteProtected = 150,
  kDriveNotReady = 152,
  kWriteFault = 160,
  kReadFault = 161,
  kHardwareFailure = 162,
};

enum OpenMode : std::uint8_t { kReadOnly = 0, kWriteOnly = 1, kReadWrite = 2 };

// File attributes, as in a directory entry and in find-first masks.
enum Attribute : std::uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

using Handle = int;

// 3Dh. A name that leads nowhere (a dangling link, a link loop) is a missing
// file (2).
std::uint16_t OpenFile(std::string_view name, OpenMode mode, Handle& handle);
// Opens a file for reading by a host path as it stands (the name the user
// gave on the command line): no DOS name rules, so a backslash, a drive
// prefix, a space or any other byte is part of the name. Only a regular file is
// opened; anything else is access denied (5), and nothing blocks.
std::uint16_t OpenHostFile(const std::string& path, Handle& handle);
// 3Ch, create. The file is made, or an existing one of that name replaced,
// when the handle is closed, never before: what is written goes to a new file beside it, which
// the close flushes and renames over it (a symbolic link is followed, the
// owner and mode are kept). Where that cannot be done (the folder refuses a
// new file, the old file's owner or mode cannot be given to it, the file has
// other hard links) the writes go over the file itself and the close cuts it
// to what was written and flushes it. A handle on which a write failed or
// fell short puts nothing in place. The new file of a save that was killed
// is removed by the next create of that name; a save under way holds its new
// file locked from the start, so two programs saving at once both succeed
// (the later close wins) and neither removes the other's. A name that leads
// nowhere because its links go round in a loop is path not found (3).
std::uint16_t CreateFile(std::string_view name, Handle& handle);
std::uint16_t ReadFile(Handle handle, void* buffer, std::size_t count, std::size_t& got);              // 3Fh
std::uint16_t WriteFile(Handle handle, const void* buffer, std::size_t count, std::size_t& written);  // 40h
// 42h, move the file pointer, here always counted from the start of the file.
std::uint16_t SeekFile(Handle handle, std::uint64_t offset);
std::uint16_t CommitFile(Handle handle);  // 68h: flush to the disk
std::uint16_t CloseFile(Handle handle);   // 3Eh; puts a created file in place
std::uint16_t DeleteFile(std::string_view name);  // 41h

// 56h, rename; here the target is replaced when it exists, and a target that
// is a symbolic link is replaced at the file it points to.
std::uint16_t RenameFile(std::string_view from, std::string_view to);

// 4Eh, find first. The pattern is a directory part and a name with DOS
// wildcards ("*.*" matches every name, case never counts). A name without
// wildcards is looked up, not listed, so a folder that may be entered but
// not read still shows it. Files always match (a device or pipe is reported
// as one, for the open to refuse);
// directories, "." and ".." only when the mask has 10h; names that begin
// with a dot (other than "." and "..") count as hidden and match only with
// 02h. A link that leads nowhere (dangling, or in a loop) is no entry. There
// are no volume labels. 3 when the directory does not exist, 5
// when it may not be read, 18 when nothing matches.
struct FindData {
  std::uint8_t attributes = 0;
  std::uint32_t size = 0;
  std::string name;
};
std::uint16_t FindFirstEntry(std::string_view pattern, std::uint8_t attribute_mask, FindData* found = nullptr);

void GetSystemDate(int& year, int& month, int& day);       // 2Ah, local time
void GetSystemTime(int& hour, int& minute, int& second);   // 2Ch, local time
void GetSystemVersion(int& major, int& minor);             // 30h: the host kernel's release

// A seam for tests: make the n-th next call (1 = the very next) of an
// operation fail with a host errno, as if the host had answered so. The
// failure goes through the same path as a real one (a disk needing
// attention is offered to the user first).
// kCreate is the new file a create makes, kRename its rename at the close.
enum class FaultOp { kOpen, kCreate, kRead, kWrite, kCommit, kClose, kRename };
void InjectFault(FaultOp op, int nth_call, int host_errno);
// Runs `pause` once, the next time a create has made its new file and has
// not yet locked it: the moment another program's clearing up could take
// the file for a leftover.
void BeforeNextLock(void (*pause)());
void ClearFaults();  // also forgets a pause not yet run

}  // namespace pc::dos
