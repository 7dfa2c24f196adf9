// DOS services on the host file system.
//
// Names are host paths relative to the current directory; "\" and "/" both
// separate directories, and a drive prefix such as "D:" names nothing here.
// Every call answers with a DOS error code, 0 for success.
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

std::uint16_t OpenFile(std::string_view name, OpenMode mode, Handle& handle);  // 3Dh
// Opens a file for reading by a host path as it stands (the name the user
// gave on the command line): no DOS name rules, so a backslash, a drive
// prefix, a space or any other byte is part of the name. Only a regular file is
// opened; anything else is access denied (5), and nothing blocks.
std::uint16_t OpenHostFile(const std::string& path, Handle& handle);
std::uint16_t CreateFile(std::string_view name, Handle& handle);               // 3Ch
std::uint16_t ReadFile(Handle handle, void* buffer, std::size_t count, std::size_t& got);              // 3Fh
std::uint16_t WriteFile(Handle handle, const void* buffer, std::size_t count, std::size_t& written);  // 40h
// 42h, move the file pointer, here always counted from the start of the file.
std::uint16_t SeekFile(Handle handle, std::uint64_t offset);
std::uint16_t CommitFile(Handle handle);  // 68h: flush to the disk
std::uint16_t CloseFile(Handle handle);   // 3Eh
std::uint16_t DeleteFile(std::string_view name);  // 41h

// 5Ah, create a unique file, here always beside the file that `beside`
// names (after following symbolic links), with that file's permissions when
// it exists. The new file's name is returned in temp_name; the handle is
// reported under `beside`.
std::uint16_t CreateTempFile(std::string_view beside, Handle& handle, std::string& temp_name);
// 56h, rename; here the target is replaced when it exists, and a target that
// is a symbolic link is replaced at the file it points to.
std::uint16_t RenameFile(std::string_view from, std::string_view to);

// 4Eh, find first. The pattern is a directory part and a name with DOS
// wildcards ("*.*" matches every name). Regular files always match;
// directories, "." and ".." only when the mask has 10h; names that begin
// with a dot (other than "." and "..") count as hidden and match only with
// 02h. There are no volume labels. 3 when the directory cannot be searched,
// 18 when nothing matches.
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
enum class FaultOp { kOpen, kCreate, kRead, kWrite, kCommit, kClose, kCreateTemp, kRename };
void InjectFault(FaultOp op, int nth_call, int host_errno);
void ClearFaults();

}  // namespace pc::dos
