#include "pc/dos.h"

#include <dirent.h>
#include <fcntl.h>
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

#include "pc/bios.h"
#include "pc/critical_error.h"
#include "pc/host_file.h"
#include "pc/machine.h"
#include "pc/machine_state.h"

namespace pc::dos {

namespace {

constexpr int kMaxHandles = 20;

struct Fault {
  int countdown = 0;
  int host_errno = 0;
};

struct DosState {
  std::array<int, kMaxHandles> fds{};  // host descriptor of each handle, -1 when free
  std::array<std::string, kMaxHandles> names;
  std::array<Fault, 8> faults{};
  DosState() { fds.fill(-1); }
};

DosState& Dos() {
  static DosState state;
  return state;
}

// A drive prefix names nothing on this host.
bool HasDrive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

std::string HostPath(std::string_view name) {
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

bool Faulted(FaultOp op) {
  Fault& f = Dos().faults[static_cast<std::size_t>(op)];
  if (f.countdown <= 0) return false;
  if (--f.countdown > 0) return false;
  errno = f.host_errno;
  return true;
}

// The DOS code for a host failure that does not need the user.
std::uint16_t PlainError(int err, std::string_view name) {
  switch (err) {
    case ENOENT: {
      // A missing directory on the way is "path not found".
      std::string path = HostPath(name);
      std::size_t slash = path.rfind('/');
      if (slash != std::string::npos && slash > 0) {
        struct stat st{};
        if (stat(path.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
      }
      return kFileNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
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
    const char* problem = nullptr;
    std::uint16_t code = 0;
    if (!NeedsAttention(err, problem, code, writing)) return PlainError(err, name);
    if (!AskRetry(problem, name)) return code;
  }
}

int Slot(Handle handle) {
  if (handle < 0 || handle >= kMaxHandles || Dos().fds[static_cast<std::size_t>(handle)] < 0) return -1;
  return Dos().fds[static_cast<std::size_t>(handle)];
}

std::uint16_t NewHandle(int fd, std::string_view name, Handle& handle) {
  DosState& dos = Dos();
  for (int i = 0; i < kMaxHandles; ++i) {
    if (dos.fds[static_cast<std::size_t>(i)] < 0) {
      dos.fds[static_cast<std::size_t>(i)] = fd;
      dos.names[static_cast<std::size_t>(i)] = std::string(name);
      handle = i;
      return kOk;
    }
  }
  ::close(fd);
  return kTooManyOpenFiles;
}

const std::string& NameOf(Handle handle) { return Dos().names[static_cast<std::size_t>(handle)]; }

// The file a name stands for, after following symbolic links, even when the
// link points at a file that does not exist yet.
std::string ResolvedPath(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st{};
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char target[PATH_MAX];
    ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
    if (n < 0) return current;
    target[n] = '\0';
    if (target[0] == '/') {
      current = target;
    } else {
      std::size_t slash = current.rfind('/');
      current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
    }
  }
  return current;
}

// Only a regular file (or none yet) may be replaced by a new one: a name
// that leads to a device, a pipe or a directory is refused, or a save would
// put a plain file where the device was.
bool Replaceable(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// DOS wildcards: '*' any run of characters, '?' any one; "*.*" matches
// every name, with or without an extension.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

void InjectFault(FaultOp op, int nth_call, int host_errno) {
  Dos().faults[static_cast<std::size_t>(op)] = Fault{nth_call, host_errno};
}

void ClearFaults() { Dos().faults = {}; }

std::uint16_t OpenFile(std::string_view name, OpenMode mode, Handle& handle) {
  if (name.empty()) return kFileNotFound;
  if (HasDrive(name)) return kPathNotFound;
  std::string path = HostPath(name);
  int flags = mode == kReadOnly ? O_RDONLY : mode == kWriteOnly ? O_WRONLY : O_RDWR;
  int fd = -1;
  std::uint16_t error = WithRetry(FaultOp::kOpen, name, mode != kReadOnly, [&] {
    fd = ::open(path.c_str(), flags | O_CLOEXEC);
    return fd >= 0;
  });
  if (error != kOk) return error;
  struct stat st{};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  return NewHandle(fd, name, handle);
}

std::uint16_t OpenHostFile(const std::string& path, Handle& handle) {
  if (path.empty()) return kFileNotFound;
  int fd = -1;
  std::uint16_t error = WithRetry(FaultOp::kOpen, path, false, [&] {
    bool special = false;  // refused as access denied, never retried
    fd = OpenRegularFile(path, special);
    return fd >= 0;
  });
  if (error != kOk) return error;
  return NewHandle(fd, path, handle);
}

std::uint16_t CreateFile(std::string_view name, Handle& handle) {
  if (name.empty()) return kPathNotFound;
  if (HasDrive(name)) return kPathNotFound;
  std::string path = HostPath(name);
  int fd = -1;
  std::uint16_t error = WithRetry(FaultOp::kCreate, name, true, [&] {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd >= 0;
  });
  if (error != kOk) return error;
  return NewHandle(fd, name, handle);
}

std::uint16_t ReadFile(Handle handle, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  int fd = Slot(handle);
  if (fd < 0) return kInvalidHandle;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (got < count) {
    ssize_t n = 0;
    std::uint16_t error = WithRetry(FaultOp::kRead, NameOf(handle), false, [&] {
      do {
        n = ::read(fd, bytes + got, count - got);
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
  int fd = Slot(handle);
  if (fd < 0) return kInvalidHandle;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  while (written < count) {
    ssize_t n = 0;
    std::uint16_t error = WithRetry(FaultOp::kWrite, NameOf(handle), true, [&] {
      do {
        n = ::write(fd, bytes + written, count - written);
      } while (n < 0 && errno == EINTR);
      return n >= 0;
    });
    if (error != kOk) return error;
    if (n == 0) break;
    written += static_cast<std::size_t>(n);
  }
  return kOk;
}

std::uint16_t SeekFile(Handle handle, std::uint64_t offset) {
  int fd = Slot(handle);
  if (fd < 0) return kInvalidHandle;
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return kAccessDenied;
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return PlainError(errno, NameOf(handle));
  return kOk;
}

std::uint16_t CommitFile(Handle handle) {
  int fd = Slot(handle);
  if (fd < 0) return kInvalidHandle;
  return WithRetry(FaultOp::kCommit, NameOf(handle), true, [&] { return ::fsync(fd) == 0; });
}

std::uint16_t CloseFile(Handle handle) {
  int fd = Slot(handle);
  if (fd < 0) return kInvalidHandle;
  Dos().fds[static_cast<std::size_t>(handle)] = -1;
  // The descriptor is gone whatever close answers, so a failure is not
  // offered for retry: the caller gets it at once. EINTR is no failure.
  bool failed = Faulted(FaultOp::kClose);
  int err = errno;
  if (::close(fd) != 0 && errno != EINTR && !failed) {
    failed = true;
    err = errno;
  }
  if (!failed) return kOk;
  const char* problem = nullptr;
  std::uint16_t code = 0;
  return NeedsAttention(err, problem, code, true) ? code : PlainError(err, NameOf(handle));
}

std::uint16_t DeleteFile(std::string_view name) {
  if (HasDrive(name)) return kPathNotFound;
  std::string path = HostPath(name);
  if (::unlink(path.c_str()) != 0) return PlainError(errno, name);
  return kOk;
}

std::uint16_t CreateTempFile(std::string_view beside, Handle& handle, std::string& temp_name) {
  if (beside.empty() || HasDrive(beside)) return kPathNotFound;
  std::string target = ResolvedPath(HostPath(beside));
  if (!Replaceable(target)) return kAccessDenied;
  std::string directory = DirectoryOf(target);
  std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
  int fd = -1;
  std::string tmpl;
  std::uint16_t error = WithRetry(FaultOp::kCreateTemp, beside, true, [&] {
    tmpl = directory + "/." + base + ".XXXXXX";
    fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    return fd >= 0;
  });
  if (error != kOk) return error;
  // The new file takes the permissions of the one it will replace, or those
  // a newly created file would get.
  struct stat st{};
  if (stat(target.c_str(), &st) == 0) {
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Not ours to give away: the file stays ours, with the same mode.
    }
    fchmod(fd, st.st_mode & 07777);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  // The handle goes by the name of the file it will become: a disk that
  // needs attention while it is written is reported with the name the user
  // knows, not the hidden one it has until the rename.
  error = NewHandle(fd, beside, handle);
  if (error != kOk) {
    // No handle, so the caller never learns the name: the file must not
    // stay behind.
    ::unlink(tmpl.c_str());
    return error;
  }
  temp_name = tmpl;
  return kOk;
}

std::uint16_t RenameFile(std::string_view from, std::string_view to) {
  if (HasDrive(from) || HasDrive(to)) return kPathNotFound;
  std::string source = HostPath(from);
  std::string target = ResolvedPath(HostPath(to));
  if (!Replaceable(target)) return kAccessDenied;
  std::uint16_t error = WithRetry(FaultOp::kRename, to, true, [&] { return ::rename(source.c_str(), target.c_str()) == 0; });
  if (error != kOk) return error;
  // The new name must reach the disk too.
  int dir = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return kOk;
}

std::uint16_t FindFirstEntry(std::string_view pattern, std::uint8_t attribute_mask, FindData* found) {
  if (HasDrive(pattern)) return kPathNotFound;
  std::string path = HostPath(pattern);
  std::size_t slash = path.rfind('/');
  std::string directory = DirectoryOf(path);
  std::string name_pattern = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name_pattern.empty()) return kFileNotFound;

  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return kPathNotFound;
  std::uint16_t result = kNoMoreFiles;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (!WildcardMatch(name_pattern, name)) continue;
    struct stat st{};
    std::string full = directory == "/" ? "/" + name : directory + "/" + name;
    if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) continue;
    bool is_directory = S_ISDIR(st.st_mode);
    bool dot_entry = name == "." || name == "..";
    bool hidden = name[0] == '.' && !dot_entry;
    if (is_directory && !(attribute_mask & kAttrDirectory)) continue;
    if (hidden && !(attribute_mask & kAttrHidden)) continue;
    if (found != nullptr) {
      found->name = name;
      found->size = static_cast<std::uint32_t>(st.st_size);
      found->attributes = static_cast<std::uint8_t>((is_directory ? kAttrDirectory : kAttrArchive) |
                                                    (hidden ? kAttrHidden : 0) |
                                                    ((st.st_mode & 0222) == 0 ? kAttrReadOnly : 0));
    }
    result = kOk;
    break;
  }
  closedir(dir);
  return result;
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
  for (int& fd : dos.fds) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  dos.faults = {};
}

}  // namespace pc
