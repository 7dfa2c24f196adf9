/*
 * Turns DOS names into host paths and finds the entry each stands for. HostPath only swaps
 * backslashes; ResolvedName then walks the path one component at a time, keeping an exact entry or
 * else the case variant that CaseVariant picks with SameName; FollowedLinks chases symbolic links
 * from there to the file actually touched. DirectoryOf, BaseNameOf and Joined split and rebuild
 * paths, and WildcardMatch tests names against DOS patterns with case folded.
 */
#include "pc/host_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace pc::dos {

namespace {

// Only ASCII A to Z fold, so bytes above 127 must match exactly.
char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first entry of `directory`, in byte order, that differs from `name`
// only in case; empty when there is none or the folder may not be listed.
std::string CaseVariant(const std::string& directory, const std::string& name) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return {};
  std::string first;
  while (const dirent* entry = readdir(dir)) {
    std::string_view candidate = entry->d_name;
    // Keeping the byte-order least candidate makes the pick independent of the order readdir hands
    // out entries.
    if (SameName(candidate, name) && (first.empty() || candidate < first)) first = candidate;
  }
  closedir(dir);
  return first;
}

}  // namespace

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

std::string ResolvedName(std::string_view path) {
  std::string resolved;
  bool resolving = true;  // false once a component is missing: nothing below it exists
  std::size_t at = 0;
  for (;;) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string part(path.substr(at, slash - at));
    // Empty parts (a leading or doubled slash), "." and ".." are copied as written and never
    // looked up.
    if (resolving && !part.empty() && part != "." && part != "..") {
      struct stat st{};
      if (lstat((resolved + part).c_str(), &st) != 0) {
        std::string variant;
        // Only a missing entry is searched for by case; any other lstat error stops resolving.
        // Example: for "data/Report.txt" in a folder holding REPORT.TXT, lstat fails with ENOENT
        // and the result is "data/REPORT.TXT".
        if (errno == ENOENT) variant = CaseVariant(resolved.empty() ? "." : resolved, part);
        if (variant.empty()) {
          resolving = false;
        } else {
          part = variant;
        }
      }
    }
    resolved += part;
    if (slash == path.size()) break;
    resolved += '/';
    at = slash + 1;
  }
  return resolved;
}

std::string FollowedLinks(const std::string& path) {
  std::string current = path;
  // After 40 links the path reached so far is returned, so a link loop cannot hang here.
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st{};
    // A path that does not exist ends the walk, which is how a dangling last link yields the file
    // to create.
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char target[PATH_MAX];
    ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
    if (n < 0) return current;
    target[n] = '\0';
    if (target[0] == '/') {
      current = target;
    } else {
      std::size_t slash = current.rfind('/');
      // A relative target counts from the link's own folder: "dir/link" pointing at "data.txt"
      // gives "dir/data.txt".
      current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
    }
  }
  return current;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/file" gives "/", not an empty folder.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Joined(const std::string& directory, const std::string& name) {
  return directory.empty() || directory.back() == '/' ? directory + name : directory + "/" + name;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Folded(a[i]) != Folded(b[i])) return false;
  return true;
}

bool HasWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

namespace {

bool MatchesWholly(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    // A '*' is taken as the wildcard first, even where the name holds one.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Folded(pattern[p]) == Folded(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // Backtracks to the latest '*' and lets it swallow one more character: "*.TXT" against
      // "A.B.TXT" first tries ".B.TXT" after "A", fails at "B", and retries further on until
      // ".TXT" lines up.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars were skipped just above, so "DATA*" matches "DATA".
  return p == pattern.size();
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // For "DATA.*" against "DATA" the whole match fails on the dot; the name has no dot, so "DATA"
  // is then matched against "DATA".
  if (MatchesWholly(pattern, name)) return true;
  // A name without an extension has an empty one, which ".*" matches.
  return pattern.ends_with(".*") && name.find('.') == std::string_view::npos &&
         MatchesWholly(pattern.substr(0, pattern.size() - 2), name);
}

}  // namespace pc::dos
