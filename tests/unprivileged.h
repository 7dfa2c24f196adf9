// Runs part of a test as an ordinary user. The tests run as root, whom no
// permission stops, so a case about permissions runs in a child process
// that has given up root first (uid and gid 65534, no other groups).
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace qltest {

constexpr uid_t kNobody = 65534;

// Runs `body` in a child as that user; what it returns comes back as the
// result, "child failed" if the child could not run it.
inline std::string AsNobody(const std::function<std::string()>& body) {
  int ends[2];
  if (pipe(ends) != 0) return "child failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(99);
    std::string result;
    try {
      result = body();
    } catch (...) {
      _exit(98);
    }
    const bool sent = write(ends[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
    _exit(sent ? 0 : 97);
  }
  close(ends[1]);
  std::string result;
  char buffer[256];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(n));
  close(ends[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return result;
}

}  // namespace qltest
