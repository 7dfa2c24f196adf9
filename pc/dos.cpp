#include "pc/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>

#include "pc/bios.h"
#include "pc/critical_error.h"
#include "pc/dos_drives.h"
#include "pc/host_file.h"
#include "pc/host_names.h"
#include "pc/machine.h"
#include "pc/machine_state.h"

namespace pc::dos {

namespace {

constexpr int kMaxHandles = 20;

struct Fault {
  int countdown = 0;
  int host_errno = 0;
};

// One open handle. A handle made by CreateFile replaces a file: its record
// goes either to a new file beside the old one (`temp`), renamed over
// `target` when the handle is closed, or over the old file itself
// (`in_place`), cut to its new length when the handle is closed.
struct OpenHandle {
  int fd = -1;
  std::string name;  // as the program gave it, for the user
  std::string target;
  std::string temp;
  bool in_place = false;
  bool unfinished = false;  // a write failed or fell short: nothing is put in place
};

struct DosState {
  std::array<OpenHandle, kMaxHandles> handles{};
  std::array<Fault, 8> faults{};
  int last_errno = 0;  // the host's answer to the last operation that failed
  void (*before_lock)() = nullptr;  // a test's pause between making a new file and locking it
};

DosState& Dos() {
  static DosState state;
  return state;
}

bool Faulted(FaultOp op) {
  Fault& f = Dos().faults[static_cast<std::size_t>(op)];
  if (f.countdown <= 0) return false;
  if (--f.countdown > 0) return false;
  errno = f.host_errno;
  return true;
}

// The host path of a DOS name, its case resolved; false when it starts with
// a drive letter that is not mapped.
bool HostName(std::string_view name, std::string& path) {
  if (!DriveHostPath(name, path)) return false;
  path = ResolvedName(path);
  return true;
}

// The DOS code for a host failure that does not need the user.
std::uint16_t PlainError(int err, std::string_view name) {
  switch (err) {
    case ENOENT:
    case ELOOP: {
      // A missing directory on the way is "path not found"; a name that
      // leads nowhere itself (a dangling link, a link loop) is a missing file.
      std::string path;
      if (!HostName(name, path)) return kPathNotFound;
      const std::string directory = DirectoryOf(path);
      struct stat st{};
      if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
      return kFileNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EBADF:
      return kInvalidHandle;
    default:
      return kAccessDenied;
  }
}

// Failures that need the user's attention: what to tell them and what the
// program gets when they give up.
bool NeedsAttention(int err, const char*& problem, std::uint16_t& code, bool writing) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      problem = "The disk is full";
      code = kDiskFull;
      return true;
    case EROFS:
      problem = "The disk is write-protected";
      code = kDiskWriteProtected;
      return true;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
      problem = "The drive is not ready";
      code = kDriveNotReady;
      return true;
    case EIO:
      problem = writing ? "The disk could not be written" : "The disk could not be read";
      code = writing ? kWriteFault : kReadFault;
      return true;
    default:
      return false;
  }
}

// Runs a host operation; a failure that needs the user is offered to them
// until it succeeds or they give up. Returns 0 or the DOS code.
template <typename Operation>
std::uint16_t WithRetry(FaultOp op, std::string_view name, bool writing, Operation operation) {
  for (;;) {
    bool ok = !Faulted(op) && operation();
    if (ok) return kOk;
    int err = errno;
    Dos().last_errno = err;
    const char* problem = nullptr;
    std::uint16_t code = 0;
    if (!NeedsAttention(err, problem, code, writing)) return PlainError(err, name);
    if (!AskRetry(problem, name)) return code;
  }
}

OpenHandle* Slot(Handle handle) {
  if (handle < 0 || handle >= kMaxHandles) return nullptr;
  OpenHandle& slot = Dos().handles[static_cast<std::size_t>(handle)];
  return slot.fd < 0 ? nullptr : &slot;
}

int FreeHandle() {
  for (int i = 0; i < kMaxHandles; ++i)
    if (Dos().handles[static_cast<std::size_t>(i)].fd < 0) return i;
  return -1;
}

std::uint16_t NewHandle(OpenHandle open, Handle& handle) {
  int free = FreeHandle();
  if (free < 0) {
    ::close(open.fd);
    return kTooManyOpenFiles;
  }
  Dos().handles[static_cast<std::size_t>(free)] = std::move(open);
  handle = free;
  return kOk;
}


// Why an existing entry may not be replaced or removed as a file: only a
// regular file is one (see OpenRegularFile), and a read-only one is not
// written.
bool Refused(const struct stat& st, bool writing) { return !S_ISREG(st.st_mode) || (writing && ReadOnlyEntry(st)); }

// Opens an existing regular file without ever blocking; anything else under
// the name is access denied.
std::uint16_t OpenRegular(const std::string& path, int access, FaultOp op, std::string_view name, int& fd) {
  const bool writing = access != O_RDONLY;
  bool special = false;
  std::uint16_t error = WithRetry(op, name, writing, [&] {
    fd = OpenRegularFile(path, access, special);
    return fd >= 0 || special;
  });
  if (error != kOk) return error;
  if (special) return kAccessDenied;
  struct stat st{};
  if (writing && (fstat(fd, &st) != 0 || ReadOnlyEntry(st))) {
    ::close(fd);
    return kAccessDenied;
  }
  return kOk;
}

// Closes a descriptor. It is gone whatever close answers, so a failure is
// not offered for retry: the caller gets it at once. EINTR is no failure.
std::uint16_t CloseDescriptor(int fd, std::string_view name) {
  bool failed = Faulted(FaultOp::kClose);
  int err = errno;
  if (::close(fd) != 0 && errno != EINTR && !failed) {
    failed = true;
    err = errno;
  }
  if (!failed) return kOk;
  const char* problem = nullptr;
  std::uint16_t code = 0;
  return NeedsAttention(err, problem, code, true) ? code : PlainError(err, name);
}

void SyncDirectory(const std::string& directory) {
  int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// --- replacing a file ---
//
// A file is replaced by a new one written beside it, flushed, and renamed
// over it: a failure at any point, a crash or a kill leaves the old file as
// it was. Where that cannot be done, because the folder refuses a new file
// (the file is writable but the folder is not), the new file could not be
// given the old one's owner and mode, or the file has other hard links (a
// rename would part them), the record is written over the file itself and
// flushed, as careful editors do.

// The new files are named ".<name>.save-XXXXXX" beside the file they will
// replace, so that one left by a killed save is known by its name.
std::string TempPrefix(const std::string& target) {
  return Joined(DirectoryOf(target), "." + BaseNameOf(target) + ".save-");
}
constexpr std::size_t kTempSuffix = 6;

// Whether `path` still names the file open on `fd`.
bool StillNamed(int fd, const std::string& path) {
  struct stat mine{};
  struct stat named{};
  return fstat(fd, &mine) == 0 && lstat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
         mine.st_ino == named.st_ino;
}

// Removes what killed saves of `target` left behind. A save under way holds
// a lock on its new file, so another program's save in progress is left
// alone. A folder that may not be listed keeps its leftovers.
void RemoveLeftoverTemps(const std::string& target) {
  const std::string directory = DirectoryOf(target);
  const std::string prefix = BaseNameOf(TempPrefix(target));
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + kTempSuffix || !name.starts_with(prefix)) continue;
    const std::string path = Joined(directory, std::string(name));
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    // Locked, the file is no one's; but the name is only removed while it
    // still leads to that file, and not to another save's made since.
    struct stat st{};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, path))
      ::unlink(path.c_str());
    ::close(fd);
  }
  closedir(dir);
}

// Makes the new file and locks it. Between the two, another program's
// clearing up may take the file for a leftover and remove it; so once it is
// locked, and safe from that, the file must still have its name, or it is
// made again. Only a file removed in that instant costs a turn, and the
// turns are counted, so a folder that somehow keeps taking them cannot hold
// the save for ever.
std::uint16_t NewLockedFile(OpenHandle& file, std::string& temp) {
  constexpr int kTurns = 16;
  for (int turn = 0; turn < kTurns; ++turn) {
    std::uint16_t error = WithRetry(FaultOp::kCreate, file.name, true, [&] {
      temp = TempPrefix(file.target) + std::string(kTempSuffix, 'X');
      file.fd = ::mkostemp(temp.data(), O_CLOEXEC);
      return file.fd >= 0;
    });
    if (error != kOk) return error;
    if (Dos().before_lock != nullptr) std::exchange(Dos().before_lock, nullptr)();
    // A folder whose files cannot be locked at all saves without the lock.
    while (flock(file.fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (StillNamed(file.fd, temp)) return kOk;
    ::close(file.fd);
    file.fd = -1;
  }
  Dos().last_errno = EBUSY;
  return kAccessDenied;
}

std::uint16_t NewFileBeside(OpenHandle& file, const struct stat* old, bool& refused) {
  refused = false;
  std::string temp;
  std::uint16_t error = NewLockedFile(file, temp);
  if (error != kOk) {
    refused = error == kAccessDenied && (Dos().last_errno == EACCES || Dos().last_errno == EPERM);
    return error;
  }
  // The new file takes the owner and mode of the one it replaces, or the
  // mode a newly created file would get.
  bool same = true;
  if (old != nullptr) {
    struct stat mine{};
    bool owned_alike = fstat(file.fd, &mine) == 0 && mine.st_uid == old->st_uid && mine.st_gid == old->st_gid;
    same = (owned_alike || fchown(file.fd, old->st_uid, old->st_gid) == 0) && fchmod(file.fd, old->st_mode & 07777) == 0;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(file.fd, 0666 & ~mask);
  }
  if (!same) {
    ::close(file.fd);
    ::unlink(temp.c_str());
    file.fd = -1;
    refused = true;
    return kAccessDenied;
  }
  file.temp = temp;
  return kOk;
}

// Puts the replacement in place: cut to what was written (over the old
// file), flushed, and renamed over the old file with the folder flushed.
// The new file is renamed while it is still open, and so still locked
// against another save's clearing up. A replacement that failed, or fails
// here, goes; the old file stays.
std::uint16_t FinishReplacement(OpenHandle& file) {
  std::uint16_t error = kOk;
  if (!file.unfinished) {
    if (file.in_place) {
      off_t end = ::lseek(file.fd, 0, SEEK_CUR);
      error = WithRetry(FaultOp::kCommit, file.name, true, [&] { return end >= 0 && ::ftruncate(file.fd, end) == 0; });
    }
    if (error == kOk) error = WithRetry(FaultOp::kCommit, file.name, true, [&] { return ::fsync(file.fd) == 0; });
    if (error == kOk && !file.temp.empty())
      error = WithRetry(FaultOp::kRename, file.name, true,
                        [&] { return ::rename(file.temp.c_str(), file.target.c_str()) == 0; });
  }
  const bool put_in_place = error == kOk && !file.unfinished;
  if (!put_in_place && !file.temp.empty()) ::unlink(file.temp.c_str());
  const std::uint16_t closed = CloseDescriptor(file.fd, file.name);
  if (put_in_place && !file.temp.empty()) SyncDirectory(DirectoryOf(file.target));
  return error != kOk ? error : closed;
}

}  // namespace

void InjectFault(FaultOp op, int nth_call, int host_errno) {
  Dos().faults[static_cast<std::size_t>(op)] = Fault{nth_call, host_errno};
}

void ClearFaults() {
  Dos().faults = {};
  Dos().before_lock = nullptr;
}

void BeforeNextLock(void (*pause)()) { Dos().before_lock = pause; }

std::uint16_t OpenFile(std::string_view name, OpenMode mode, Handle& handle) {
  if (name.empty()) return kFileNotFound;
  std::string path;
  if (!HostName(name, path)) return kPathNotFound;
  if (FreeHandle() < 0) return kTooManyOpenFiles;
  int access = mode == kReadOnly ? O_RDONLY : mode == kWriteOnly ? O_WRONLY : O_RDWR;
  OpenHandle file;
  file.name = name;
  std::uint16_t error = OpenRegular(path, access, FaultOp::kOpen, name, file.fd);
  if (error != kOk) return error;
  return NewHandle(std::move(file), handle);
}

std::uint16_t OpenHostFile(const std::string& path, Handle& handle) {
  if (path.empty()) return kFileNotFound;
  if (FreeHandle() < 0) return kTooManyOpenFiles;
  OpenHandle file;
  file.name = path;
  std::uint16_t error = OpenRegular(path, O_RDONLY, FaultOp::kOpen, path, file.fd);
  if (error != kOk) return error;
  return NewHandle(std::move(file), handle);
}

std::uint16_t CreateFile(std::string_view name, Handle& handle) {
  std::string path;
  if (name.empty() || !HostName(name, path)) return kPathNotFound;
  // A name nothing can be made under gets no new file at all.
  if (FreeHandle() < 0) return kTooManyOpenFiles;
  OpenHandle file;
  file.name = name;
  file.target = FollowedLinks(path);
  // A dangling link gets the file it points to; links that go round in a
  // loop lead to no place for one, and none of them is replaced.
  struct stat st{};
  if (lstat(file.target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return kPathNotFound;
  const bool exists = stat(file.target.c_str(), &st) == 0;
  if (exists && Refused(st, true)) return kAccessDenied;
  RemoveLeftoverTemps(file.target);
  if (!exists || st.st_nlink == 1) {
    bool refused = false;
    std::uint16_t error = NewFileBeside(file, exists ? &st : nullptr, refused);
    if (error == kOk) return NewHandle(std::move(file), handle);
    if (!refused || !exists) return error;
  }
  std::uint16_t error = OpenRegular(file.target, O_WRONLY, FaultOp::kOpen, name, file.fd);
  if (error != kOk) return error;
  file.in_place = true;
  return NewHandle(std::move(file), handle);
}

std::uint16_t ReadFile(Handle handle, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  OpenHandle* file = Slot(handle);
  if (file == nullptr) return kInvalidHandle;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (got < count) {
    ssize_t n = 0;
    std::uint16_t error = WithRetry(FaultOp::kRead, file->name, false, [&] {
      do {
        n = ::read(file->fd, bytes + got, count - got);
      } while (n < 0 && errno == EINTR);
      return n >= 0;
    });
    if (error != kOk) return error;
    if (n == 0) break;  // end of the file: a short read
    got += static_cast<std::size_t>(n);
  }
  return kOk;
}

std::uint16_t WriteFile(Handle handle, const void* buffer, std::size_t count, std::size_t& written) {
  written = 0;
  OpenHandle* file = Slot(handle);
  if (file == nullptr) return kInvalidHandle;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  while (written < count) {
    ssize_t n = 0;
    std::uint16_t error = WithRetry(FaultOp::kWrite, file->name, true, [&] {
      do {
        n = ::write(file->fd, bytes + written, count - written);
      } while (n < 0 && errno == EINTR);
      return n >= 0;
    });
    if (error != kOk) {
      file->unfinished = true;
      return error;
    }
    if (n == 0) break;
    written += static_cast<std::size_t>(n);
  }
  if (written < count) file->unfinished = true;
  return kOk;
}

std::uint16_t SeekFile(Handle handle, std::uint64_t offset) {
  OpenHandle* file = Slot(handle);
  if (file == nullptr) return kInvalidHandle;
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return kAccessDenied;
  if (::lseek(file->fd, static_cast<off_t>(offset), SEEK_SET) < 0) return PlainError(errno, file->name);
  return kOk;
}

std::uint16_t CommitFile(Handle handle) {
  OpenHandle* file = Slot(handle);
  if (file == nullptr) return kInvalidHandle;
  return WithRetry(FaultOp::kCommit, file->name, true, [&] { return ::fsync(file->fd) == 0; });
}

std::uint16_t CloseFile(Handle handle) {
  OpenHandle* slot = Slot(handle);
  if (slot == nullptr) return kInvalidHandle;
  OpenHandle file = std::move(*slot);
  *slot = OpenHandle{};
  if (!file.target.empty()) return FinishReplacement(file);
  return CloseDescriptor(file.fd, file.name);
}

std::uint16_t DeleteFile(std::string_view name) {
  std::string path;
  if (name.empty() || !HostName(name, path)) return kPathNotFound;
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && Refused(st, true)) return kAccessDenied;
  if (::unlink(path.c_str()) != 0) return PlainError(errno, name);
  return kOk;
}

std::uint16_t RenameFile(std::string_view from, std::string_view to) {
  std::string source;
  std::string target;
  if (from.empty() || to.empty() || !HostName(from, source) || !HostName(to, target)) return kPathNotFound;
  target = FollowedLinks(target);
  struct stat st{};
  if (stat(target.c_str(), &st) == 0 && Refused(st, true)) return kAccessDenied;
  std::uint16_t error = WithRetry(FaultOp::kRename, to, true, [&] { return ::rename(source.c_str(), target.c_str()) == 0; });
  if (error != kOk) return error;
  // The new name must reach the disk too.
  SyncDirectory(DirectoryOf(target));
  return kOk;
}

void GetSystemDate(int& year, int& month, int& day) {
  std::tm now = CurrentBackend().LocalTime();
  year = now.tm_year + 1900;
  month = now.tm_mon + 1;
  day = now.tm_mday;
}

void GetSystemTime(int& hour, int& minute, int& second) {
  std::tm now = CurrentBackend().LocalTime();
  hour = now.tm_hour;
  minute = now.tm_min;
  second = now.tm_sec;
}

void GetSystemVersion(int& major, int& minor) {
  major = 0;
  minor = 0;
  utsname host{};
  if (uname(&host) != 0) return;
  char* end = nullptr;
  major = static_cast<int>(std::strtol(host.release, &end, 10));
  if (end != nullptr && *end == '.') minor = static_cast<int>(std::strtol(end + 1, nullptr, 10));
}

}  // namespace pc::dos

namespace pc {

void ResetDos() {
  dos::DosState& dos = dos::Dos();
  for (dos::OpenHandle& file : dos.handles) {
    if (file.fd >= 0) ::close(file.fd);
    // A replacement never finished is not left behind.
    if (!file.temp.empty()) ::unlink(file.temp.c_str());
    file = dos::OpenHandle{};
  }
  dos.faults = {};
  dos.before_lock = nullptr;
}

}  // namespace pc
