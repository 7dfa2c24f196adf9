// DOS services: the find-first directory search.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "pc/dos.h"
#include "pc/dos_drives.h"
#include "pc/host_file.h"
#include "pc/host_names.h"

namespace pc::dos {

namespace {

// Whether an entry found under `name` answers the search, and what the
// search reports of it.
bool EntryMatches(const std::string& name, const struct stat& st, std::uint8_t attribute_mask, FindData* found) {
  bool is_directory = S_ISDIR(st.st_mode);
  bool dot_entry = name == "." || name == "..";
  bool hidden = name[0] == '.' && !dot_entry;
  if (is_directory && !(attribute_mask & kAttrDirectory)) return false;
  if (hidden && !(attribute_mask & kAttrHidden)) return false;
  if (found != nullptr) {
    found->name = name;
    found->size = static_cast<std::uint32_t>(st.st_size);
    found->attributes = static_cast<std::uint8_t>((is_directory ? kAttrDirectory : kAttrArchive) |
                                                  (hidden ? kAttrHidden : 0) | (ReadOnlyEntry(st) ? kAttrReadOnly : 0));
  }
  return true;
}

// The code for a folder that cannot be searched: one that may not be read
// is there all the same.
std::uint16_t SearchError(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return kAccessDenied;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    default:
      return kPathNotFound;
  }
}

// What an entry is, its link followed. A link that leads nowhere (dangling,
// or in a loop) is no entry at all, with errno ENOENT; one whose target may
// not be looked at is the link itself.
bool StatEntry(const std::string& path, struct stat& st) {
  if (stat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) {
    errno = ENOENT;
    return false;
  }
  return lstat(path.c_str(), &st) == 0;
}

// An exact name is looked up, never listed: a folder that may be entered
// but not read still shows the files the user names.
std::uint16_t FindExactName(const std::string& path, std::uint8_t attribute_mask, FindData* found) {
  struct stat st{};
  if (stat(DirectoryOf(path).c_str(), &st) != 0) return SearchError(errno);
  if (!S_ISDIR(st.st_mode)) return kPathNotFound;
  if (!StatEntry(path, st)) return errno == ENOENT ? std::uint16_t{kNoMoreFiles} : SearchError(errno);
  return EntryMatches(BaseNameOf(path), st, attribute_mask, found) ? kOk : kNoMoreFiles;
}

std::uint16_t FindByWildcards(const std::string& directory, const std::string& name_pattern,
                              std::uint8_t attribute_mask, FindData* found) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return SearchError(errno);
  std::uint16_t result = kNoMoreFiles;
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (!WildcardMatch(name_pattern, name)) continue;
    struct stat st{};
    if (!StatEntry(Joined(directory, name), st)) continue;
    if (!EntryMatches(name, st, attribute_mask, found)) continue;
    result = kOk;
    break;
  }
  closedir(dir);
  return result;
}

}  // namespace

std::uint16_t FindFirstEntry(std::string_view pattern, std::uint8_t attribute_mask, FindData* found) {
  std::string path;
  if (!DriveHostPath(pattern, path)) return kPathNotFound;
  std::size_t slash = path.rfind('/');
  std::string name_pattern = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name_pattern.empty()) return kFileNotFound;
  if (!HasWildcards(name_pattern)) return FindExactName(ResolvedName(path), attribute_mask, found);
  std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : ResolvedName(path.substr(0, slash));
  return FindByWildcards(directory, name_pattern, attribute_mask, found);
}

}  // namespace pc::dos
