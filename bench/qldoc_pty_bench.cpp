// qldoc in a pseudo-terminal, beside less on the same document.
//
// Both programs run in an 80 x 25 pseudo-terminal with TERM=xterm-256color on
// a 2000-line document. For each the tool measures the time to the first full
// screen, the peak memory, and the bytes sent at start-up, per move and on
// quitting, and qldoc's answer to a find across the document beside its
// answer to a page move. For qldoc every move is also checked against the picture the
// headless machine shows for the same keys, and compared with the least a
// careful writer needs for that change: a byte string built from the
// terminal's terminfo entry and replayed into the terminal model, which
// must show the same screen (bench/least_writer.h).
//
// Usage: qldoc_pty_bench [--qldoc PATH] [--less PATH] [--runs N] [--lines N] [--markdown] [--dump]
// (--dump shows on stderr the bytes qldoc sent for each move, and the least's).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/least_writer.h"
#include "tests/vt_screen.h"
#include "docview/viewer.h"
#include "pc/cp437.h"
#include "pc/headless.h"
#include "pc/runtime.h"

namespace {

using vt_model::VtScreen;
using Clock = std::chrono::steady_clock;
using Frame = std::array<std::uint8_t, 4000>;

constexpr int kRows = 25, kColumns = 80;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// --- the document ---

std::vector<std::string> MakeLines(int count) {
  static const char* const kWords[] = {"the",    "market",  "index",  "closed", "higher", "volume", "shares",
                                       "Quorlan", "chart",  "moving", "average", "of",     "and",    "period",
                                       "price",  "series",  "data",   "file",   "window", "menu",   "colour"};
  std::vector<std::string> lines;
  unsigned seed = 12345;
  for (int k = 1; k <= count; ++k) {
    seed = seed * 1103515245 + 12345;
    if (seed % 9 == 0) {
      lines.emplace_back();
      continue;
    }
    std::string line = std::to_string(k) + ".";
    const std::size_t target = 20 + (seed >> 8) % 57;  // 20..76 characters
    while (line.size() < target) {
      seed = seed * 1103515245 + 12345;
      const std::string word = kWords[(seed >> 16) % (sizeof kWords / sizeof *kWords)];
      if (line.size() + 1 + word.size() > 76) break;
      line += " " + word;
    }
    lines.push_back(line);
  }
  return lines;
}

// --- the pictures the headless machine shows for the same keys ---

class Recorder : public pc::HeadlessBackend {
 public:
  std::vector<Frame> before_key;  // the screen each key was read on
  void Present(const std::uint8_t* cells, const pc::CursorState& cursor) override {
    HeadlessBackend::Present(cells, cursor);
    std::memcpy(last_.data(), cells, last_.size());
  }
  void WaitInput(int timeout_ms) override {
    if (timeout_ms < 0 && !ScriptEmpty()) before_key.push_back(last_);
    HeadlessBackend::WaitInput(timeout_ms);
  }

 private:
  Frame last_{};
};

std::string FrameRow(const Frame& f, int row) {
  std::string out;
  for (int c = 0; c < kColumns; ++c) {
    const std::uint8_t ch = f[static_cast<std::size_t>((row * kColumns + c) * 2)];
    out += ch == 0 ? " " : pc::Cp437Utf8(ch);
  }
  return out;
}

// --- a program in a pseudo-terminal ---

class PtyChild {
 public:
  PtyChild(const std::vector<std::string>& argv, const std::string& dir, const char* term = "xterm-256color") {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    start_ = Clock::now();
    pid_ = forkpty(&fd_, nullptr, nullptr, &size);
    if (pid_ < 0) {
      std::perror("forkpty");
      std::exit(1);
    }
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      for (const char* name : {"NO_COLOR", "LESS", "LESSOPEN", "LESSCLOSE", "LINES", "COLUMNS", "TMUX", "ESCDELAY"})
        unsetenv(name);
      setenv("TERM", term, 1);
      setenv("LANG", "C.UTF-8", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      setenv("LESSHISTFILE", "-", 1);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyChild() {
    if (!exited_) {
      kill(pid_, SIGKILL);
      Reap(true);
    }
    close(fd_);
  }

  Clock::time_point Start() const { return start_; }
  VtScreen& Screen() { return screen_; }
  // The program's peak resident memory (VmHWM) up to the quit key. The
  // max resident size wait4 gives would not do: a child forked from the
  // bench holds the bench's pages until it runs the program, and the kernel
  // counts them as the child's peak.
  long PeakKiB() const { return peak_kib_; }
  // The CPU time the program used, once it has ended.
  double CpuMs() const {
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
    return ms(usage_.ru_utime) + ms(usage_.ru_stime);
  }
  bool Exited() const { return exited_; }
  int Status() const { return status_; }

  void Send(std::string_view keys) {
    if (write(fd_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::perror("write");
  }

  // Reads output into the screen until `done` holds and then nothing more
  // arrives for settle_ms, or until limit_ms have passed. Returns the bytes
  // read; `when` gets the moment `done` first held.
  long Pump(const std::function<bool()>& done, int settle_ms, int limit_ms, Clock::time_point* when = nullptr) {
    long bytes = 0;
    log_.clear();
    const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(limit_ms);
    bool reached = done && done();
    if (reached && when) *when = Clock::now();
    Clock::time_point last = Clock::now();
    for (;;) {
      const Clock::time_point now = Clock::now();
      if (now >= limit) break;
      if (reached && now - last >= std::chrono::milliseconds(settle_ms)) break;
      pollfd p{fd_, POLLIN, 0};
      const int wait = reached ? settle_ms : 5;
      if (poll(&p, 1, wait) > 0) {
        const ssize_t n = ReadSome();
        if (n > 0) {
          bytes += n;
          last = Clock::now();
          if (!reached && done && done()) {
            reached = true;
            if (when) *when = last;
          }
          continue;
        }
        if (n < 0 && errno == EAGAIN) continue;
        break;  // the child has gone and its side of the terminal with it
      }
      if (!done && Clock::now() - last >= std::chrono::milliseconds(settle_ms)) break;
      if (Reap(false) && !reached && !done) break;
    }
    matched_ = reached;
    return bytes;
  }
  bool Matched() const { return matched_; }
  // What the last Pump or Quit read.
  const std::string& Log() const { return log_; }

  // Sends the key and waits for the program to end; returns the time that
  // took, and the bytes sent meanwhile and after, in `bytes`.
  double Quit(std::string_view key, long& bytes) {
    peak_kib_ = HighWaterKiB();
    const Clock::time_point sent = Clock::now();
    Send(key);
    Clock::time_point ended = sent;
    bytes = 0;
    log_.clear();
    while (Clock::now() - sent < std::chrono::seconds(5)) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 1) > 0) {
        const ssize_t n = ReadSome();
        if (n > 0) bytes += n;
      }
      if (!exited_ && Reap(false)) ended = Clock::now();
      if (exited_) {
        // What is still in the terminal's buffer was sent before the end.
        for (ssize_t n; (n = ReadSome()) > 0;) bytes += n;
        break;
      }
    }
    return Ms(ended - sent);
  }

 private:
  // Reads what the program has sent into the screen and the log; returns
  // what read returned.
  ssize_t ReadSome() {
    char buffer[65536];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      screen_.Feed({buffer, static_cast<std::size_t>(n)});
      log_.append(buffer, static_cast<std::size_t>(n));
    }
    return n;
  }

  long HighWaterKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
  }

  bool Reap(bool block) {
    if (exited_) return true;
    const pid_t r = wait4(pid_, &status_, block ? 0 : WNOHANG, &usage_);
    if (r == pid_) exited_ = true;
    return exited_;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  Clock::time_point start_;
  VtScreen screen_{kRows, kColumns};
  bool exited_ = false;
  int status_ = 0;
  rusage usage_{};
  long peak_kib_ = 0;
  bool matched_ = false;
  std::string log_;
};

bool g_dump = false, g_dump_least = false;

// The bytes as C escapes, for reading what a program sent.
void Dump(const char* what, const std::string& bytes, bool dump = g_dump) {
  if (!dump) return;
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  std::fprintf(stderr, "--- %s (%zu bytes)\n%s\n", what, bytes.size(), out.c_str());
}

bool ShowsFrame(VtScreen& screen, const Frame& f) {
  for (int r = 0; r < kRows; ++r)
    if (screen.RowText(r) != FrameRow(f, r)) return false;
  return true;
}

std::string RightTrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// --- the moves ---

struct Move {
  const char* name;
  std::uint16_t key;      // for the headless replay
  const char* qldoc;      // what the terminal sends for the key
  const char* less;       // the same move in less
  int repeat;
};

const std::vector<Move>& Moves() {
  using namespace pc::key;
  static const std::vector<Move> moves = {
      // Both programs turn on the keypad mode, in which xterm sends the
      // cursor keys as ESC O x; qldoc is sent the other form xterm has
      // (ESC [ x), which it reads the same, so that its figures stay
      // comparable with earlier runs.
      {"Down from the top row (bar to the bottom row, view one line)", kDown, "\x1b[B", "\x1bOB", 1},
      {"Down on the bottom row (one-line scroll)", kDown, "\x1b[B", "\x1bOB", 10},
      {"Up from the bottom row (bar to the top row, view one line)", kUp, "\x1b[A", "\x1bOA", 1},
      {"PgDn", kPgDn, "\x1b[6~", "\x1b[6~", 3},
      {"PgUp", kPgUp, "\x1b[5~", "\x1b[5~", 1},
      {"End", kEnd, "\x1b[F", "\x1bOF", 1},
      {"Home", kHome, "\x1b[H", "\x1bOH", 1},
  };
  return moves;
}

struct MoveResult {
  std::string name;
  int repeat = 1;
  long qldoc_bytes = 0;  // per move
  long least_bytes = 0;
  bool least_checked = true;  // the least's replay showed the same screen
  long less_bytes = 0;
  bool matched = true;
};

struct RunResult {
  double first_screen_ms = 0;
  long startup_bytes = 0;
  long startup_least = 0;
  bool least_checked = true;
  long peak_kib = 0;
  double quit_ms = 0;
  long quit_bytes = 0;
  bool started = false;
  int exit_code = -1;
  std::vector<MoveResult> moves;
};

std::string g_dir;

void ReplayProgram() { docview::DocProgram(); }

// The screens the viewer shows before each of `keys` and a closing Esc, run
// headless in the benchmark's folder.
std::vector<Frame> HeadlessFramesFor(const std::vector<std::uint16_t>& keys) {
  Recorder recorder;
  for (std::uint16_t k : keys) recorder.Key(k);
  recorder.Key(pc::key::kEsc);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(g_dir);
  pc::RunProgram(recorder, ReplayProgram);
  std::filesystem::current_path(previous);
  return recorder.before_key;
}

std::vector<Frame> HeadlessFrames() {
  std::vector<std::uint16_t> keys;
  for (const Move& m : Moves())
    for (int k = 0; k < m.repeat; ++k) keys.push_back(m.key);
  return HeadlessFramesFor(keys);
}

// The least bytes of every screen, worked out in the first run with moves
// (every run shows the same screens).
bench::LeastCaps g_caps;
bool g_least_done = false;

RunResult RunQldoc(const std::string& path, const std::vector<Frame>& frames, bool with_moves) {
  RunResult result;
  PtyChild child({path}, g_dir);
  Clock::time_point first{};
  result.startup_bytes = child.Pump([&] { return ShowsFrame(child.Screen(), frames[0]); }, 100, 5000, &first);
  if (with_moves) Dump("start-up", child.Log());
  result.started = child.Matched();
  result.first_screen_ms = Ms(first - child.Start());
  if (!result.started) return result;
  // The least writer starts where qldoc's picture starts: after the modes
  // it sets (up to hiding the cursor), knowing nothing of the screen, the
  // cursor, the rendition or the scrolling region.
  const bool least = with_moves && !g_least_done;
  bench::LeastWriter writer(g_caps, kRows, kColumns);
  if (least) {
    const std::string& log = child.Log();
    const char* civis = tigetstr("civis");
    std::size_t prelude = 0;
    if (civis != nullptr && civis != reinterpret_cast<char*>(-1) && log.find(civis) != std::string::npos)
      prelude = log.find(civis) + std::strlen(civis);
    writer.Prelude(log.substr(0, prelude));
    bool ok = false;
    const std::string painted = writer.Update(child.Screen(), ok);
    Dump("least: start-up after the modes", painted, g_dump_least);
    result.startup_least = static_cast<long>(prelude + painted.size());
    result.least_checked = ok;
  }
  std::size_t at = 0;
  for (const Move& m : Moves()) {
    MoveResult mr;
    mr.name = m.name;
    mr.repeat = m.repeat;
    long total = 0, least_total = 0;
    for (int k = 0; k < m.repeat; ++k) {
      const Frame& after = frames[at + 1];
      ++at;
      if (!with_moves) continue;
      child.Send(m.qldoc);
      total += child.Pump([&] { return ShowsFrame(child.Screen(), after); }, 40, 3000);
      Dump(m.name, child.Log());
      mr.matched = mr.matched && child.Matched();
      if (least) {
        bool ok = false;
        const std::string bytes = writer.Update(child.Screen(), ok);
        Dump((std::string("least: ") + m.name).c_str(), bytes, g_dump_least);
        least_total += static_cast<long>(bytes.size());
        mr.least_checked = mr.least_checked && ok;
      }
    }
    mr.qldoc_bytes = total / m.repeat;
    mr.least_bytes = least_total / m.repeat;
    result.moves.push_back(mr);
  }
  if (least) {
    g_least_done = true;
    g_dump_least = false;
  }
  result.quit_ms = child.Quit("\x1b", result.quit_bytes);
  if (with_moves) Dump("quitting", child.Log());
  g_dump = false;  // the first run's bytes only
  result.peak_kib = child.PeakKiB();
  result.exit_code = WIFEXITED(child.Status()) ? WEXITSTATUS(child.Status()) : -1;
  return result;
}

RunResult RunLess(const std::string& path, const std::vector<std::string>& lines, bool with_moves) {
  RunResult result;
  PtyChild child({path, "QL.DOC"}, g_dir);
  Clock::time_point first{};
  const auto full = [&] {
    for (int r = 0; r < kRows - 1; ++r)
      if (RightTrim(child.Screen().RowText(r)) != lines[static_cast<std::size_t>(r)]) return false;
    return true;
  };
  result.startup_bytes = child.Pump(full, 100, 5000, &first);
  result.started = child.Matched();
  result.first_screen_ms = Ms(first - child.Start());
  if (!result.started) return result;
  if (with_moves) {
    for (const Move& m : Moves()) {
      MoveResult mr;
      mr.name = m.name;
      mr.repeat = m.repeat;
      long total = 0;
      for (int k = 0; k < m.repeat; ++k) {
        child.Send(m.less);
        total += child.Pump(nullptr, 100, 3000);
      }
      mr.less_bytes = total / m.repeat;
      result.moves.push_back(mr);
    }
  }
  result.quit_ms = child.Quit("q", result.quit_bytes);
  result.peak_kib = child.PeakKiB();
  result.exit_code = WIFEXITED(child.Status()) ? WEXITSTATUS(child.Status()) : -1;
  return result;
}

// --- a find across the document, beside a page move ---

// The find: from line 1 to a line near the end, so that it looks through
// all but a few lines of the document.
std::string FindText(int line_count) { return std::to_string(line_count - 10) + "."; }

std::vector<std::uint16_t> FindKeys(int line_count) {
  using namespace pc::key;
  std::vector<std::uint16_t> keys = {kPgDn, kHome, '/'};
  for (char c : FindText(line_count)) keys.push_back(static_cast<std::uint8_t>(c));
  keys.push_back(kEnter);
  return keys;
}

std::vector<Frame> HeadlessFindFrames(int line_count) { return HeadlessFramesFor(FindKeys(line_count)); }

struct FindTimes {
  double page_ms = -1;  // PgDn from the first page, to its picture
  double find_ms = -1;  // Enter in the find prompt, to the picture with the bar on the line found
};

// The time from a key to the picture it gives, as the terminal receives it.
FindTimes RunFind(const std::string& path, const std::vector<Frame>& frames, int line_count) {
  FindTimes times;
  PtyChild child({path}, g_dir);
  child.Pump([&] { return ShowsFrame(child.Screen(), frames[0]); }, 100, 5000);
  if (!child.Matched()) return times;
  Clock::time_point sent = Clock::now(), shown{};
  child.Send("\x1b[6~");
  child.Pump([&] { return ShowsFrame(child.Screen(), frames[1]); }, 40, 3000, &shown);
  if (!child.Matched()) return times;
  times.page_ms = Ms(shown - sent);
  child.Send("\x1b[H");
  child.Pump([&] { return ShowsFrame(child.Screen(), frames[2]); }, 40, 3000);
  child.Send("/" + FindText(line_count));
  child.Pump([&] { return ShowsFrame(child.Screen(), frames[frames.size() - 2]); }, 40, 3000);
  if (!child.Matched()) return times;
  sent = Clock::now();
  child.Send("\r");
  child.Pump([&] { return ShowsFrame(child.Screen(), frames.back()); }, 40, 3000, &shown);
  if (!child.Matched()) return times;
  times.find_ms = Ms(shown - sent);
  long ignored = 0;
  child.Quit("\x1b", ignored);
  return times;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// --- CPU per key, bytes on leaving ---

// The CPU time of a program that reads `count` presses of `key` after
// `prelude` (each once the screen has settled) and then `quit`.
double CpuMsWithKeys(const std::vector<std::string>& argv, const std::string& prelude, const std::string& key,
                     int count, const std::string& quit) {
  PtyChild child(argv, g_dir);
  child.Pump(nullptr, 100, 5000);
  if (!prelude.empty()) {
    child.Send(prelude);
    child.Pump(nullptr, 30, 3000);
  }
  for (int k = 0; k < count; ++k) {
    child.Send(key);
    child.Pump(nullptr, 5, 3000);
  }
  long bytes = 0;
  child.Quit(quit, bytes);
  return child.CpuMs();
}

// The CPU time one key costs, in one round: the difference of runs with
// and without the keys, per key.
double CpuMsPerKey(const std::vector<std::string>& argv, const std::string& prelude, const std::string& key,
                   const std::string& quit) {
  constexpr int kKeys = 200;
  const double with = CpuMsWithKeys(argv, prelude, key, kKeys, quit);
  const double without = CpuMsWithKeys(argv, prelude, key, 0, quit);
  return (with - without) / kKeys;
}

// The bytes qldoc sends from its Esc to its end under terminal type `term`.
long QldocExitBytes(const std::string& qldoc, const char* term) {
  PtyChild child({qldoc}, g_dir, term);
  child.Pump(nullptr, 150, 5000);
  long bytes = 0;
  child.Quit("\x1b", bytes);
  return bytes;
}

// True when some row of the screen holds `text`.
bool ScreenHolds(VtScreen& screen, std::string_view text) {
  for (int r = 0; r < kRows; ++r)
    if (screen.RowText(r).find(text) != std::string::npos) return true;
  return false;
}

// One Down in a menu program's menu, once the menu shows `item`: the bytes
// it sends for it, and its peak memory by then.
struct MenuMove {
  long bytes = 0;
  long peak_kib = 0;
};

MenuMove RunMenuMove(const std::vector<std::string>& argv, std::string_view item, const std::string& down,
                     const std::string& quit) {
  PtyChild child(argv, g_dir);
  child.Pump([&] { return ScreenHolds(child.Screen(), item); }, 200, 5000);
  MenuMove move;
  child.Send(down);
  move.bytes = child.Pump(nullptr, 100, 3000);
  long ignored = 0;
  child.Quit(quit, ignored);
  move.peak_kib = child.PeakKiB();
  return move;
}

// An item of qlsetup's main menu, and the same in dialog's.
constexpr std::string_view kSetupMenuItem = "Display System Info";
constexpr std::string_view kDialogMenuItem = "System information";

// qlsetup's first run in a folder says that it makes a new settings file;
// this run makes it, so that the runs measured open at the main menu as
// every later run does. False when there is no settings file after it.
bool MakeSettingsFile() {
  PtyChild child({QLSETUP_PATH}, g_dir);
  child.Pump([&] { return ScreenHolds(child.Screen(), "QL3.DAT"); }, 200, 5000);
  child.Send(" ");
  child.Pump([&] { return ScreenHolds(child.Screen(), kSetupMenuItem); }, 200, 5000);
  long ignored = 0;
  child.Quit("\x1b", ignored);
  return std::filesystem::exists(std::filesystem::path(g_dir) / "QL3.DAT");
}

}  // namespace

int main(int argc, char** argv) {
  std::string qldoc = QLDOC_PATH;
  std::string less = "/usr/bin/less";
  int runs = 51;       // paired start-ups
  int move_runs = 7;   // of them, with the moves
  int cpu_rounds = 9;  // rounds of runs with and without keys, each program in turn
  int line_count = 2000;
  bool markdown = false;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "--qldoc" && k + 1 < argc) qldoc = argv[++k];
    else if (a == "--less" && k + 1 < argc) less = argv[++k];
    else if (a == "--runs" && k + 1 < argc) runs = std::max(1, std::atoi(argv[++k]));
    else if (a == "--move-runs" && k + 1 < argc) move_runs = std::max(1, std::atoi(argv[++k]));
    else if (a == "--cpu-rounds" && k + 1 < argc) cpu_rounds = std::max(0, std::atoi(argv[++k]));
    else if (a == "--lines" && k + 1 < argc) line_count = std::clamp(std::atoi(argv[++k]), 30, 2000);
    else if (a == "--markdown") markdown = true;
    else if (a == "--dump") g_dump = g_dump_least = true;
    else {
      std::fprintf(stderr,
                   "usage: %s [--qldoc PATH] [--less PATH] [--runs N] [--move-runs N] [--cpu-rounds N] [--lines N] "
                   "[--markdown] [--dump]\n",
                   argv[0]);
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  if (!g_caps.Load("xterm-256color")) {
    std::fprintf(stderr, "no terminfo entry for xterm-256color\n");
    return 1;
  }

  char tmpl[] = "/tmp/qldoc-bench.XXXXXX";
  g_dir = mkdtemp(tmpl);
  const std::vector<std::string> lines = MakeLines(line_count);
  {
    std::ofstream out(g_dir + "/QL.DOC", std::ios::binary);
    for (const std::string& l : lines) out << l << "\r\n";
  }
  const std::vector<Frame> frames = HeadlessFrames();
  std::size_t keys = 1;
  for (const Move& m : Moves()) keys += static_cast<std::size_t>(m.repeat);
  if (frames.size() != keys) {
    std::fprintf(stderr, "the headless replay read %zu keys, expected %zu\n", frames.size(), keys);
    return 1;
  }

  const std::vector<Frame> find_frames = HeadlessFindFrames(line_count);
  if (find_frames.size() != FindKeys(line_count).size() + 1) {
    std::fprintf(stderr, "the headless find read %zu keys, expected %zu\n", find_frames.size(),
                 FindKeys(line_count).size() + 1);
    return 1;
  }

  std::vector<RunResult> q, l;
  std::vector<double> page_ms, find_ms;
  for (int k = 0; k < runs; ++k) {  // interleaved, so that both see the same machine load
    q.push_back(RunQldoc(qldoc, frames, k < move_runs));
    l.push_back(RunLess(less, lines, k < move_runs));
    if (!q.back().started || !l.back().started) {
      std::fprintf(stderr, "%s did not show its first screen\n", !q.back().started ? "qldoc" : "less");
      return 1;
    }
    const FindTimes t = RunFind(qldoc, find_frames, line_count);
    if (t.page_ms < 0 || t.find_ms < 0) {
      std::fprintf(stderr, "qldoc did not show the picture of the %s\n", t.page_ms < 0 ? "page move" : "find");
      return 1;
    }
    page_ms.push_back(t.page_ms);
    find_ms.push_back(t.find_ms);
  }
  std::vector<double> qs, ls, qq, lq, qmem, lmem;
  for (const RunResult& r : q) {
    qs.push_back(r.first_screen_ms);
    qq.push_back(r.quit_ms);
    qmem.push_back(static_cast<double>(r.peak_kib));
  }
  for (const RunResult& r : l) {
    ls.push_back(r.first_screen_ms);
    lq.push_back(r.quit_ms);
    lmem.push_back(static_cast<double>(r.peak_kib));
  }
  const double q_start = Median(qs), l_start = Median(ls);
  const double q_mem = Median(qmem), l_mem = Median(lmem);
  const double q_quit_max = *std::max_element(qq.begin(), qq.end());
  // Start-up judged pair by pair: each qldoc run beside the less run after it.
  std::vector<double> start_ratios;
  for (std::size_t k = 0; k < q.size(); ++k) start_ratios.push_back(q[k].first_screen_ms / l[k].first_screen_ms);
  const double start_ratio = Median(start_ratios);

  bool ok = true;
  const char* row = markdown ? "| %-66s | %9s | %9s | %9s | %7s |\n" : "%-66s %9s %9s %9s %7s\n";
  std::printf("qldoc and less, %d-line document, 80 x 25, TERM=xterm-256color, %d runs (medians)\n\n", line_count,
              runs);
  std::printf(row, "", "qldoc", "less", "least", "ratio");
  if (markdown) std::printf("|---|---:|---:|---:|---:|\n");
  char a[32], b[32], c[32], d[32];
  std::snprintf(a, sizeof a, "%.1f ms", q_start);
  std::snprintf(b, sizeof b, "%.1f ms", l_start);
  std::snprintf(d, sizeof d, "%.2f", start_ratio);
  std::printf(row, "time to the first full screen (ratio: median of the pairs)", a, b, "", d);
  std::snprintf(a, sizeof a, "%.0f KiB", q_mem);
  std::snprintf(b, sizeof b, "%.0f KiB", l_mem);
  std::snprintf(d, sizeof d, "%.2f", q_mem / l_mem);
  std::printf(row, "peak memory (max resident)", a, b, "", d);
  const double startup_ratio = static_cast<double>(q[0].startup_bytes) / static_cast<double>(q[0].startup_least);
  std::snprintf(a, sizeof a, "%ld", q[0].startup_bytes);
  std::snprintf(b, sizeof b, "%ld", l[0].startup_bytes);
  std::snprintf(c, sizeof c, "%ld%s", q[0].startup_least, q[0].least_checked ? "" : "!");
  std::snprintf(d, sizeof d, "%.2f", startup_ratio);
  std::printf(row, "bytes sent at start-up (the first screen)", a, b, c, d);
  for (std::size_t k = 0; k < q[0].moves.size(); ++k) {
    const MoveResult& m = q[0].moves[k];
    const double ratio = static_cast<double>(m.qldoc_bytes) / static_cast<double>(m.least_bytes);
    std::snprintf(a, sizeof a, "%ld%s", m.qldoc_bytes, m.matched ? "" : "!");
    std::snprintf(b, sizeof b, "%ld", l[0].moves[k].less_bytes);
    std::snprintf(c, sizeof c, "%ld%s", m.least_bytes, m.least_checked ? "" : "!");
    std::snprintf(d, sizeof d, "%.2f", ratio);
    std::string name = std::string("bytes per move: ") + m.name;
    std::printf(row, name.c_str(), a, b, c, d);
    // The spread of the bytes over the runs with moves.
    long q_lo = m.qldoc_bytes, q_hi = m.qldoc_bytes, l_lo = l[0].moves[k].less_bytes, l_hi = l_lo;
    for (int r = 1; r < move_runs && r < runs; ++r) {
      const auto ri = static_cast<std::size_t>(r);
      q_lo = std::min(q_lo, q[ri].moves[k].qldoc_bytes);
      q_hi = std::max(q_hi, q[ri].moves[k].qldoc_bytes);
      l_lo = std::min(l_lo, l[ri].moves[k].less_bytes);
      l_hi = std::max(l_hi, l[ri].moves[k].less_bytes);
    }
    std::snprintf(a, sizeof a, "%ld-%ld", q_lo, q_hi);
    std::snprintf(b, sizeof b, "%ld-%ld", l_lo, l_hi);
    std::printf(row, "  the same, least to most over the runs with moves", a, b, "", "");
  }
  std::snprintf(a, sizeof a, "%ld", q[0].quit_bytes);
  std::snprintf(b, sizeof b, "%ld", l[0].quit_bytes);
  std::printf(row, "bytes sent on quitting", a, b, "", "");
  std::snprintf(a, sizeof a, "%.1f ms", Median(qq));
  std::snprintf(b, sizeof b, "%.1f ms", Median(lq));
  std::printf(row, "time from Esc (q in less) to the end of the process", a, b, "", "");
  std::snprintf(a, sizeof a, "%.1f ms", q_quit_max);
  std::printf(row, "the same, slowest run", a, "", "", "");
  const double page = Median(page_ms), found = Median(find_ms);
  std::snprintf(a, sizeof a, "%.2f ms", page);
  std::printf(row, "time from PgDn to the next page on the terminal", a, "", "", "");
  std::snprintf(a, sizeof a, "%.2f ms", found);
  std::snprintf(d, sizeof d, "%.2f", found / page);
  const std::string find_row = "time from Enter to the bar on the line found (" + std::to_string(line_count - 11) +
                               " lines searched)";
  std::printf(row, find_row.c_str(), a, "", "", d);

  // CPU per key: qldoc's Down on the bottom row (a one-line scroll) beside
  // less's line move, as j and as the Down key of keypad mode.
  // The three are measured in turn in every round, and each ratio is the
  // median of the rounds' own ratios: the shared machine's load moves
  // every figure between rounds by more than the programs differ.
  double q_cpu = 0, l_cpu_j = 0, l_cpu_down = 0, ratio_j = 0, ratio_down = 0;
  if (cpu_rounds > 0) {
    std::vector<double> qs_cpu, js_cpu, downs_cpu, over_j, over_down;
    for (int r = 0; r < cpu_rounds; ++r) {
      qs_cpu.push_back(CpuMsPerKey({qldoc}, "\x1b[B", "\x1b[B", "\x1b"));
      js_cpu.push_back(CpuMsPerKey({less, "QL.DOC"}, "", "j", "q"));
      downs_cpu.push_back(CpuMsPerKey({less, "QL.DOC"}, "", "\x1bOB", "q"));
      over_j.push_back(qs_cpu.back() / js_cpu.back());
      over_down.push_back(qs_cpu.back() / downs_cpu.back());
    }
    q_cpu = Median(qs_cpu);
    l_cpu_j = Median(js_cpu);
    l_cpu_down = Median(downs_cpu);
    ratio_j = Median(over_j);
    ratio_down = Median(over_down);
    std::snprintf(a, sizeof a, "%.1f us", q_cpu * 1000);
    std::snprintf(b, sizeof b, "%.1f us", l_cpu_j * 1000);
    std::snprintf(d, sizeof d, "%.2f", ratio_j);
    const std::string cpu_row = "CPU time per one-line scroll (less: j; ratio: median of " + std::to_string(cpu_rounds) + " rounds)";
    std::printf(row, cpu_row.c_str(), a, b, "", d);
    std::snprintf(b, sizeof b, "%.1f us", l_cpu_down * 1000);
    std::snprintf(d, sizeof d, "%.2f", ratio_down);
    std::printf(row, "CPU time per one-line scroll (less: Down, ESC O B)", a, b, "", d);
  }

  // Bytes on leaving under each terminal type; less beside it.
  struct Leaving {
    const char* term;
    long qldoc = 0, less = 0;
    bool alternate = false;
  };
  std::vector<Leaving> leaving;
  long worst_alternate_exit = 0;
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", "screen-256color", "linux", "vt100", "ansi"}) {
    Leaving e{term};
    e.qldoc = QldocExitBytes(qldoc, term);
    {
      PtyChild child({less, "QL.DOC"}, g_dir, term);
      child.Pump(nullptr, 150, 5000);
      child.Quit("q", e.less);
    }
    const std::string entry = std::string("infocmp -1 ") + term + " 2>/dev/null | grep -q 'rmcup='";
    e.alternate = std::system(entry.c_str()) == 0;
    if (e.alternate) worst_alternate_exit = std::max(worst_alternate_exit, e.qldoc);
    std::snprintf(a, sizeof a, "%ld", e.qldoc);
    std::snprintf(b, sizeof b, "%ld", e.less);
    std::string name = std::string("bytes on leaving, TERM=") + term + (e.alternate ? "" : " (no alternate screen)");
    std::printf(row, name.c_str(), a, b, "", "");
    leaving.push_back(e);
  }

  // qlsetup's main menu beside a menu of dialog's with the same five items:
  // one Down each, in turns, with a settings file in place. dialog turns the
  // cursor keys' keypad mode on, where a terminal sends Down as ESC O B;
  // qlsetup keeps them in their normal mode (ESC [ B).
  if (!MakeSettingsFile()) {
    std::fprintf(stderr, "qlsetup did not make its settings file\n");
    return 1;
  }
  std::vector<double> setup_bytes, dialog_bytes, setup_kib, dialog_kib;
  for (int k = 0; k < move_runs; ++k) {
    const MenuMove s = RunMenuMove({QLSETUP_PATH}, kSetupMenuItem, "\x1b[B", "\x1b");
    const MenuMove m = RunMenuMove({"/usr/bin/dialog", "--menu", "Setup", "0", "0", "0", "1", "Colours", "2", "Patterns",
                                    "3", "Data path", "4", "System information", "5", "Quit"},
                                   kDialogMenuItem, "\x1bOB", "\x1b\x1b");
    setup_bytes.push_back(static_cast<double>(s.bytes));
    dialog_bytes.push_back(static_cast<double>(m.bytes));
    setup_kib.push_back(static_cast<double>(s.peak_kib));
    dialog_kib.push_back(static_cast<double>(m.peak_kib));
  }
  const double setup_mem = Median(setup_kib), dialog_mem = Median(dialog_kib);
  std::snprintf(a, sizeof a, "%.0f", Median(setup_bytes));
  std::snprintf(b, sizeof b, "%.0f", Median(dialog_bytes));
  std::printf(row, "menu move (Down), qlsetup beside dialog --menu", a, b, "", "");
  std::snprintf(a, sizeof a, "%.0f KiB", setup_mem);
  std::snprintf(b, sizeof b, "%.0f KiB", dialog_mem);
  std::snprintf(d, sizeof d, "%.2f", setup_mem / dialog_mem);
  std::printf(row, "peak memory, qlsetup beside dialog --menu", a, b, "", d);
  std::printf("\n");
  std::filesystem::remove_all(g_dir);

  const auto verdict = [&](const char* what, bool met) {
    std::printf("%s %s\n", met ? "met:   " : "MISSED:", what);
    ok = ok && met;
  };
  bool moves_ok = true, pictures_ok = true, least_ok = q[0].least_checked;
  for (const MoveResult& m : q[0].moves) {
    moves_ok = moves_ok && static_cast<double>(m.qldoc_bytes) <= 1.15 * static_cast<double>(m.least_bytes);
    pictures_ok = pictures_ok && m.matched;
    least_ok = least_ok && m.least_checked;
  }
  verdict("every move shows the headless picture", pictures_ok);
  verdict("the least's bytes, replayed, show the same screens", least_ok);
  verdict("the first screen within 1.10 times the least", startup_ratio <= 1.10);
  verdict("every move within 1.15 times the least", moves_ok);
  verdict("start-up no slower than less (median of 1:1 pairs)", start_ratio <= 1.0);
  verdict("qldoc leaves in at most 100 bytes on every terminal with an alternate screen", worst_alternate_exit <= 100);
  if (cpu_rounds > 0) {
    verdict("CPU per one-line scroll no more than less's line move as xterm sends Down (median of the rounds' ratios)",
            ratio_down <= 1.0);
    verdict("CPU per one-line scroll no more than less's j (median of the rounds' ratios)", ratio_j <= 1.0);
  }
  verdict("peak memory no higher than less", q_mem <= l_mem);
  verdict("qlsetup's peak memory no higher than dialog --menu's", setup_mem <= dialog_mem);
  verdict("Esc ends qldoc within 50 ms", q_quit_max <= 50);
  // The find's answer is a page too, and the prompt row put back besides:
  // held to the same 1.25 as the bytes of a move.
  verdict("a find across the document answers within 1.25 times a page move", found <= 1.25 * page);
  bool exits_ok = true;
  for (const RunResult& r : q) exits_ok = exits_ok && r.exit_code == 0;
  verdict("qldoc exits with code 0", exits_ok);
  return ok ? 0 : 1;
}
