// qldoc on a long document beside less: the time to the first full screen
// and the peak memory, for a document of 60,000 lines (a named document
// may have up to 65,535).
//
// Both run in an 80 x 25 pseudo-terminal with TERM=xterm-256color. The
// first screen is there once the last line it shows has been written (its
// own token, "L00023x" for qldoc's 23 interior rows, "L00024x" for less's
// 24). The peak memory is the child's maximum resident set; qldoc's on a
// one-line document is its baseline, and what the long document adds to
// it is set beside the file's size. Rounds are interleaved (qldoc, less,
// the baseline) so that a load on the machine falls on all alike; the
// figures are the medians, and the ratio also the median of each round's.
//
// Usage: qldoc_long_doc_bench [--qldoc PATH] [--less PATH] [--runs N] [--lines N]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string Token(int line) {
  char token[16];
  std::snprintf(token, sizeof token, "L%05dx", line);
  return token;
}

// Lines of words like a manual's, each starting with its own token; every
// seventh has a tab.
std::string MakeDocument(int lines) {
  static const char* const kWords[] = {"the",   "market", "index", "closed", "higher", "volume", "shares",
                                       "chart", "moving", "average", "of",  "and",    "period", "price"};
  std::string text;
  unsigned seed = 12345;
  for (int k = 1; k <= lines; ++k) {
    text += Token(k);
    const int words = 3 + static_cast<int>(seed % 6);  // short enough for one row
    for (int w = 0; w < words; ++w) {
      seed = seed * 1103515245u + 12345u;
      text += (k % 7 == 0 && w == 1) ? "\t" : " ";
      text += kWords[(seed >> 16) % (sizeof kWords / sizeof *kWords)];
    }
    text += '\n';
  }
  return text;
}

struct Run {
  double first_screen_ms = -1;
  long peak_kib = -1;
};

// Runs argv in a pseudo-terminal until `token` has been written, then sends
// `quit` and waits for the end.
Run RunInPty(const std::vector<std::string>& argv, const std::string& token, const char* quit) {
  Run run;
  int master = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const Clock::time_point start = Clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return run;
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LESS");
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  std::string seen;
  char buffer[65536];
  const Clock::time_point give_up = start + std::chrono::seconds(20);
  while (Clock::now() < give_up) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(got));
    if (seen.find(token) != std::string::npos) {
      run.first_screen_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
  }
  if (run.first_screen_ms < 0 && std::getenv("QL_BENCH_DUMP") != nullptr) {
    std::fprintf(stderr, "%s: %zu bytes: %s\n", argv[0].c_str(), seen.size(), seen.substr(0, 400).c_str());
  }
  if (write(master, quit, std::strlen(quit)) < 0) kill(pid, SIGTERM);
  // The child ends once it has given the terminal back; its output is drained
  // so that it never blocks on a full pty.
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 20) > 0 && read(master, buffer, sizeof buffer) <= 0) {
      wait4(pid, &status, 0, &usage);
      break;
    }
  }
  close(master);
  run.peak_kib = usage.ru_maxrss;
  return run;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? T{} : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
#ifdef QLDOC_PATH
  std::string qldoc = QLDOC_PATH;
#else
  std::string qldoc = "qldoc";
#endif
  std::string less = "/usr/bin/less";
  int runs = 7, lines = 60000;
  for (int k = 1; k + 1 < argc; k += 2) {
    const std::string option = argv[k];
    if (option == "--qldoc") qldoc = argv[k + 1];
    if (option == "--less") less = argv[k + 1];
    if (option == "--runs") runs = std::atoi(argv[k + 1]);
    if (option == "--lines") lines = std::atoi(argv[k + 1]);
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qldoc-long-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string doc = (dir / "long.txt").string(), one = (dir / "one.txt").string();
  std::ofstream(doc, std::ios::binary) << MakeDocument(lines);
  std::ofstream(one, std::ios::binary) << MakeDocument(1);
  const auto file_kib = static_cast<long>(std::filesystem::file_size(doc) / 1024);

  std::vector<double> qldoc_ms, less_ms, base_ms, ratios;
  std::vector<long> qldoc_kib, less_kib, base_kib;
  for (int round = 0; round < runs; ++round) {
    const Run q = RunInPty({qldoc, doc}, Token(23), "q");
    const Run l = RunInPty({less, doc}, Token(24), "q");
    const Run b = RunInPty({qldoc, one}, Token(1), "q");
    if (q.first_screen_ms < 0 || l.first_screen_ms < 0 || b.first_screen_ms < 0) {
      std::fprintf(stderr, "round %d: a first screen never came\n", round + 1);
      continue;
    }
    qldoc_ms.push_back(q.first_screen_ms);
    less_ms.push_back(l.first_screen_ms);
    base_ms.push_back(b.first_screen_ms);
    ratios.push_back(q.first_screen_ms / l.first_screen_ms);
    qldoc_kib.push_back(q.peak_kib);
    less_kib.push_back(l.peak_kib);
    base_kib.push_back(b.peak_kib);
  }
  std::filesystem::remove_all(dir);
  if (qldoc_ms.empty()) return 1;

  double load[3] = {};
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
    std::fclose(f);
  }
  const double q_ms = Median(qldoc_ms), l_ms = Median(less_ms);
  const long q_kib = Median(qldoc_kib), b_kib = Median(base_kib);
  std::printf("A %d-line document of %ld KiB, %zu rounds (medians), load average %.2f %.2f %.2f\n", lines, file_kib,
              qldoc_ms.size(), load[0], load[1], load[2]);
  std::printf("%-28s %10s %10s\n", "", "qldoc", "less");
  std::printf("%-28s %10.1f %10.1f   (qldoc %.2f x less; median of the rounds' ratios %.2f)\n",
              "first screen, ms", q_ms, l_ms, q_ms / l_ms, Median(ratios));
  std::printf("%-28s %10.1f\n", "qldoc on one line, ms", Median(base_ms));
  std::printf("%-28s %10ld %10ld\n", "peak memory, KiB", q_kib, Median(less_kib));
  std::printf("%-28s %10ld %10s   (%.2f x the file's size; one-line baseline %ld KiB)\n",
              "qldoc above its baseline", q_kib - b_kib, "", static_cast<double>(q_kib - b_kib) / file_kib, b_kib);
  return 0;
}
