#include "pc/dos_drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/host_names.h"

namespace pc::dos {

namespace {

constexpr std::size_t kLetters = 26;

// The folder of each drive, A to Z, as a real path (no links, no "..", no
// trailing "/" but for the host's root), so that it compares with the
// current directory; empty where the letter is not mapped.
std::array<std::string, kLetters>& DriveRoots() {
  static std::array<std::string, kLetters> roots;
  return roots;
}

int LetterIndex(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  return -1;
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// Whether `path` is `root` or lies below it.
bool Holds(const std::string& root, const std::string& path) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root || (path.starts_with(root) && path[root.size()] == '/');
}

// The drive whose folder holds `directory`, the deepest such; -1 for none.
int DriveHolding(const std::string& directory) {
  int best = -1;
  for (std::size_t i = 0; i < kLetters; ++i) {
    const std::string& root = DriveRoots()[i];
    if (root.empty() || !Holds(root, directory)) continue;
    if (best < 0 || root.size() > DriveRoots()[static_cast<std::size_t>(best)].size()) best = static_cast<int>(i);
  }
  return best;
}

// Walks the components of `path` ("/"-separated) from `parts`: "." and
// empty ones are nothing, ".." goes up but never above the first.
void Walk(std::string_view path, std::vector<std::string>& parts) {
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    at = slash + 1;
  }
}

}  // namespace

std::string MapDrive(std::string_view assignment) {
  const std::size_t equals = assignment.find('=');
  if (equals == std::string_view::npos) return "not LETTER=FOLDER";
  if (equals != 1 || LetterIndex(assignment[0]) < 0) return "not a drive letter";
  const std::string folder(assignment.substr(2));
  char real[PATH_MAX];
  if (folder.empty()) return std::strerror(ENOENT);
  if (realpath(folder.c_str(), real) == nullptr) return std::strerror(errno);
  struct stat st{};
  if (stat(real, &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  DriveRoots()[static_cast<std::size_t>(LetterIndex(assignment[0]))] = real;
  return {};
}

std::string MapDriveList(std::string_view list) {
  std::size_t at = 0;
  while (at <= list.size()) {
    std::size_t end = list.find(';', at);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view entry = list.substr(at, end - at);
    if (!entry.empty()) {
      const std::string problem = MapDrive(entry);
      if (!problem.empty()) return std::string(entry) + ": " + problem;
    }
    at = end + 1;
  }
  return {};
}

void ClearDrives() { DriveRoots() = {}; }

bool DriveHostPath(std::string_view name, std::string& path) {
  const std::string host = HostPath(name);
  const std::string cwd = CurrentDirectory();
  const int current = DriveHolding(cwd);
  int drive = current;
  std::string_view rest = host;
  if (HasDrive(name)) {
    drive = LetterIndex(name[0]);
    if (DriveRoots()[static_cast<std::size_t>(drive)].empty()) return false;
    rest.remove_prefix(2);
  } else if (current < 0) {
    path = host;
    return true;
  }
  const std::string& root = DriveRoots()[static_cast<std::size_t>(drive)];
  // A relative name on the current drive goes on from the current
  // directory; on any other drive that is its root, since nothing here
  // changes a drive's directory.
  std::vector<std::string> parts;
  if (drive == current && !rest.starts_with('/')) Walk(std::string_view(cwd).substr(root == "/" ? 0 : root.size()), parts);
  Walk(rest, parts);
  path = root;
  for (const std::string& part : parts) path = Joined(path, part);
  // "C:\" names the folder, not a file in it, as "\" does.
  if (rest.ends_with('/') && path.back() != '/') path += '/';
  return true;
}

}  // namespace pc::dos
