/*
 * Runs a terminal program inside a private, detached tmux server so tests can type into it and
 * read its screen back. RunCommand spawns each tmux call with piped output; the TmuxSession
 * constructor writes a tmux configuration and a shell script into a fresh temporary folder and
 * starts session "t" on a socket unique to this process and object. The script records the
 * terminal modes before and after the command and its exit status in files, which Exited,
 * WaitForExit and SttyModes later read. Screen readers call capture-pane, and Cells turns its
 * escape sequences into attributed cells. The destructor kills the server and deletes the folder.
 */
#include "tests/terminal/tmux_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "pc/utf8.h"

// Read by RunCommand to copy this process's environment into each child.
extern char** environ;

namespace termtest {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// mkdtemp fills in the trailing XXXXXX in place, so the pattern string becomes the created
// folder's path.
std::string MakeTempDir(const char* stem) {
  std::string pattern = (fs::temp_directory_path() / (std::string(stem) + ".XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// A file that cannot be opened yields an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Reads both pipes to the end without letting either fill up.
void Collect(int out_fd, int err_fd, std::string& out, std::string& err) {
  // A slot whose fd is set to -1 is ignored by poll, so a finished pipe drops out while the other
  // is still drained.
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = 2;
  char buffer[4096];
  while (open_count > 0) {
    // A signal interrupting poll just retries; any other failure stops collecting.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR are included so the final read, which returns 0 or an error, happens
      // and closes the slot.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(n));
      } else {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

// Returns the first name that infocmp accepts (exit status 0), else "screen".
std::string TerminfoAvailable(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (RunCommand({"infocmp", name}).status == 0) return name;
  }
  return "screen";
}

// Applies the parameters of an SGR sequence (between ESC [ and m) to `cell`.
void ApplySgr(const std::string& params, Cell& cell) {
  std::vector<int> p;
  std::stringstream ss(params);
  std::string item;
  while (std::getline(ss, item, ';')) p.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
  // A bare ESC [ m means reset.
  if (p.empty()) p.push_back(0);
  for (std::size_t i = 0; i < p.size(); ++i) {
    int v = p[i];
    if (v == 0) {
      // Reset restores every default attribute but keeps the glyph.
      Cell fresh;
      fresh.glyph = cell.glyph;
      cell = fresh;
    } else if (v == 1) {
      cell.bold = true;
    } else if (v == 4) {
      cell.underline = true;
    } else if (v == 5) {
      cell.blink = true;
    } else if (v == 7) {
      cell.reverse = true;
    } else if (v == 22) {
      cell.bold = false;
    } else if (v == 24) {
      cell.underline = false;
    } else if (v == 25) {
      cell.blink = false;
    } else if (v == 27) {
      cell.reverse = false;
    } else if (v >= 30 && v <= 37) {
      cell.fg = v - 30;
    } else if (v == 39) {
      cell.fg = -1;
    } else if (v >= 40 && v <= 47) {
      cell.bg = v - 40;
    } else if (v == 49) {
      cell.bg = -1;
    } else if (v >= 90 && v <= 97) {
      // Bright colours map to 8 to 15, e.g. 91 gives foreground 9.
      cell.fg = v - 90 + 8;
    } else if (v >= 100 && v <= 107) {
      cell.bg = v - 100 + 8;
    } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (v == 38 ? cell.fg : cell.bg) = p[i + 2];
      // "38;5;196" sets a palette foreground of 196 and skips its two extra parameters.
      i += 2;
    } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
      (v == 38 ? cell.fg : cell.bg) = 1000000 + (p[i + 2] << 16) + (p[i + 3] << 8) + p[i + 4];
      i += 4;
    }
  }
}

// The bytes of the character at `at`; one for a byte that starts none.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  char32_t ignored = 0;
  const int length = pc::DecodeUtf8(text.substr(at), ignored);
  return length > 0 ? static_cast<std::size_t>(length) : 1;
}

// `current` carries over from line to line: tmux writes only what changes,
// also from the end of one line to the start of the next.
std::vector<Cell> ParseAttributedLine(const std::string& line, Cell& current) {
  std::vector<Cell> cells;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7E)) ++end;
      if (end < line.size() && line[end] == 'm') ApplySgr(line.substr(i + 2, end - i - 2), current);
      // An unterminated sequence leaves end at the line's size, so the loop ends.
      i = end + 1;
      continue;
    }
    if (line[i] == '\x0e' || line[i] == '\x0f') {  // shift to and from the line-drawing set
      current.line_drawing = line[i] == '\x0e';
      ++i;
      continue;
    }
    if (line[i] == '\x1b') {  // another escape (character set): skip it and its byte
      // At the line's end this can step past its size, which also ends the loop.
      i += 2;
      continue;
    }
    std::size_t n = Utf8Length(line, i);
    // Each cell takes a copy of the attributes in force when its character appears.
    Cell cell = current;
    cell.glyph = line.substr(i, n);
    cells.push_back(cell);
    i += n;
  }
  return cells;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) lines.push_back(line);
  return lines;
}

// Numbers sessions within this process so their socket names differ.
std::atomic<int> session_counter{0};

}  // namespace

// Creates a fresh temporary folder; the destructor removes it and everything in it, ignoring
// errors.
Folder::Folder() {
  std::string pattern = (fs::temp_directory_path() / "ql-terminal-test.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

Folder::~Folder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

CommandResult RunCommand(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the child; the dup2 copies on 1 and 2 do not
  // carry the flag.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is /dev/null, so a child that reads it gets end of file at once.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

  std::vector<std::string> env_strings;
  // Variables named in env are dropped here and added back below with the given values.
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (env.count(name) == 0) env_strings.push_back(entry);
  }
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp, args;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // posix_spawnp takes non-const char pointers, hence the writable copy.
  std::vector<std::string> argv_copy = argv;
  for (std::string& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);

  pid_t pid = 0;
  int spawn_error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its write ends, or Collect would never see end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  CommandResult result;
  if (spawn_error == 0) Collect(out_pipe[0], err_pipe[0], result.out, result.err);
  close(out_pipe[0]);
  close(err_pipe[0]);
  // On a failed spawn, err carries the reason and status is left as CommandResult sets it.
  if (spawn_error != 0) {
    result.err = std::string("cannot run ") + argv[0] + ": " + std::strerror(spawn_error);
    return result;
  }
  int status = 0;
  // Retries waitpid while it is interrupted by a signal.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal reports 128 plus the signal, e.g. SIGKILL gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Each quote closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Writes elapsed.ms in the shell's current folder, and (exit $status) hands on the command's own
// exit status.
std::string Timed(const std::string& command) {
  return "start=$(date +%s%N); " + command +
         "; status=$?; echo $(( ($(date +%s%N) - start) / 1000000 )) > elapsed.ms; (exit $status)";
}

// Gives -1 when elapsed.ms is missing or unreadable.
int ElapsedMs(const std::string& work_dir) {
  std::ifstream in(work_dir + "/elapsed.ms");
  int ms = -1;
  in >> ms;
  return ms;
}

TmuxSession::TmuxSession(const std::string& command, SessionOptions options) {
  base_dir_ = MakeTempDir("qltmux");
  columns_ = options.columns;
  // A given directory is used as it is and is not created here.
  if (options.directory.empty()) {
    work_dir_ = base_dir_ + "/work";
    fs::create_directory(work_dir_);
  } else {
    work_dir_ = options.directory;
  }
  // Process id plus counter keep concurrent sessions on separate tmux servers.
  socket_ = "qltest-" + std::to_string(getpid()) + "-" + std::to_string(session_counter++);

  std::string term = options.default_terminal.empty() ? TerminfoAvailable({"tmux-256color", "screen-256color"})
                                                      : options.default_terminal;
  // No status line: the window is all pane. (resize-window makes the size
  // manual by itself; setting window-size in the configuration makes tmux 3.3
  // fail to start a detached session.)
  WriteFile(base_dir_ + "/tmux.conf",
            "set -g default-terminal " + term +
                "\n"
                "set -g status off\n"
                "set -g history-limit 2000\n"
                "set -sg escape-time 0\n");

  std::string script = "#!/bin/sh\n";
  script += "export LANG=C.UTF-8\n";
  script += "unset LC_ALL LINES COLUMNS NO_COLOR ESCDELAY\n";
  // Values are quoted for the shell; names are written as given.
  for (const auto& [name, value] : options.env) script += "export " + name + "=" + ShellQuote(value) + "\n";
  std::string base = ShellQuote(base_dir_);
  // A failed cd ends the script with status 99 before the command runs.
  script += "cd " + ShellQuote(work_dir_) + " || exit 99\n";
  // Ctrl-C reaches the whole foreground group: the script must survive it to
  // record how the command ended (a trap, unlike ignoring it, is not inherited).
  script += "trap : INT\n";
  // The before and after snapshots let SttyModes compare terminal modes around the command.
  script += "stty -a > " + base + "/stty.before\n";
  // A marker on screen that tests can wait for to know the script is running.
  script += "printf 'BEFORE-RUN\\n'\n";
  script += command + "\n";
  script += "status=$?\n";
  script += "stty -a > " + base + "/stty.after\n";
  // Written to a temporary name and then moved, so Exited never sees a half-written status file.
  script += "echo $status > " + base + "/status.tmp && mv " + base + "/status.tmp " + base + "/status\n";
  script += "printf 'EXIT:%s\\n' $status\n";
  // The pane stays alive, so that tmux does not scroll the screen up to
  // report a dead pane; kill-server ends it.
  script += "exec sleep 100000\n";
  WriteFile(base_dir_ + "/run.sh", script);

  // Every later tmux call targets this session name, "t".
  Tmux({"new-session", "-d", "-s", "t", "-x", std::to_string(options.columns), "-y", std::to_string(options.rows),
        "sh " + ShellQuote(base_dir_ + "/run.sh")});
  // The pane's process is the sh running run.sh; CommandPid looks for its child.
  std::string pid = Tmux({"display-message", "-p", "-t", "t", "#{pane_pid}"});
  pane_pid_ = std::atoi(pid.c_str());
}

TmuxSession::~TmuxSession() {
  RunCommand({"tmux", "-L", socket_, "kill-server"});
  std::error_code ignored;
  fs::remove_all(base_dir_, ignored);
}

std::string TmuxSession::Tmux(const std::vector<std::string>& args) {
  // Every call uses this session's socket and configuration.
  std::vector<std::string> argv = {"tmux", "-L", socket_, "-f", base_dir_ + "/tmux.conf"};
  argv.insert(argv.end(), args.begin(), args.end());
  // Only standard output is returned; tmux's errors and exit status are discarded.
  return RunCommand(argv, {{"LANG", "C.UTF-8"}}).out;
}

// -l sends the text literally, so words like Enter are not taken as key names.
void TmuxSession::SendText(const std::string& text) { Tmux({"send-keys", "-t", "t", "-l", text}); }

void TmuxSession::SendKeys(const std::vector<std::string>& key_names) {
  std::vector<std::string> args = {"send-keys", "-t", "t"};
  args.insert(args.end(), key_names.begin(), key_names.end());
  Tmux(args);
}

void TmuxSession::SendBytes(const std::string& bytes) {
  // -H takes each byte as two hex digits, e.g. ESC [ A becomes 1b 5b 41.
  std::vector<std::string> args = {"send-keys", "-t", "t", "-H"};
  for (char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
    args.push_back(hex);
  }
  Tmux(args);
}

std::vector<std::string> TmuxSession::Lines() {
  // Lines keep their trailing blanks from capture-pane and are trimmed below.
  std::vector<std::string> lines = SplitLines(Tmux({"capture-pane", "-p", "-N", "-t", "t"}));
  // An all-blank line gives npos, and npos + 1 wraps to 0, so the whole line is erased.
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

std::string TmuxSession::Screen() {
  std::string screen;
  for (const std::string& line : Lines()) screen += line + "\n";
  return screen;
}

std::vector<std::vector<Cell>> TmuxSession::Cells() {
  std::vector<std::vector<Cell>> rows;
  Cell current;
  // -e keeps the escape sequences; current is shared so attributes carry from row to row.
  for (const std::string& line : SplitLines(Tmux({"capture-pane", "-p", "-e", "-N", "-t", "t"}))) {
    rows.push_back(ParseAttributedLine(line, current));
    // Short rows are padded to the pane width with default cells; longer rows are kept whole.
    if (static_cast<int>(rows.back().size()) < columns_) rows.back().resize(static_cast<std::size_t>(columns_));
  }
  return rows;
}

// Row and column are 1-based; a position outside the capture gives a default Cell.
Cell TmuxSession::CellAt(int row, int column) {
  auto rows = Cells();
  if (row < 1 || row > static_cast<int>(rows.size())) return Cell{};
  const auto& cells = rows[static_cast<std::size_t>(row - 1)];
  if (column < 1 || column > static_cast<int>(cells.size())) return Cell{};
  return cells[static_cast<std::size_t>(column - 1)];
}

std::string TmuxSession::Text(int row, int from, int to) {
  auto rows = Cells();
  std::string text;
  if (row < 1 || row > static_cast<int>(rows.size())) return text;
  const auto& cells = rows[static_cast<std::size_t>(row - 1)];
  // The range is 1-based and inclusive, cut short at the row's length.
  for (int c = from; c <= to && c <= static_cast<int>(cells.size()); ++c) {
    text += cells[static_cast<std::size_t>(c - 1)].glyph;
  }
  return text;
}

bool TmuxSession::WaitUntil(const std::function<bool(const std::vector<std::string>&)>& pred,
                            std::chrono::milliseconds timeout) {
  // The predicate is checked at least once, even with a zero timeout.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (pred(Lines())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// Whether a row shows `text` anywhere, blanks to the pane's right edge
// included (a text may end in blanks to stand as a word of its own).
bool TmuxSession::RowsShow(const std::vector<std::string>& lines, const std::string& text) const {
  for (const std::string& line : lines) {
    std::size_t cells = 0;
    // Counts characters by skipping UTF-8 continuation bytes, one cell for each character: "é" is
    // two bytes but one cell.
    for (char c : line) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    // Padding to columns_ lets a text that ends in blanks match at a line's end.
    const std::size_t blanks = cells < static_cast<std::size_t>(columns_) ? columns_ - cells : 0;
    if ((line + std::string(blanks, ' ')).find(text) != std::string::npos) return true;
  }
  return false;
}

bool TmuxSession::WaitForText(const std::string& text, std::chrono::milliseconds timeout) {
  return WaitUntil([&](const std::vector<std::string>& lines) { return RowsShow(lines, text); }, timeout);
}

bool TmuxSession::WaitForTextGone(const std::string& text, std::chrono::milliseconds timeout) {
  return WaitUntil([&](const std::vector<std::string>& lines) { return !RowsShow(lines, text); }, timeout);
}

// -S - captures from the start of the history as well as the visible screen.
bool TmuxSession::ScrollbackHas(const std::string& text) {
  return Tmux({"capture-pane", "-p", "-S", "-", "-t", "t"}).find(text) != std::string::npos;
}

// The status file appears only once the script's mv has run, that is after the command ended.
bool TmuxSession::Exited() { return fs::exists(base_dir_ + "/status"); }

std::optional<int> TmuxSession::WaitForExit(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!Exited()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
  // Reads the exit status that the script wrote.
  return std::atoi(ReadFile(base_dir_ + "/status").c_str());
}

std::string TmuxSession::SttyModes(SttyWhen when) {
  std::string text = ReadFile(base_dir_ + (when == SttyWhen::kBefore ? "/stty.before" : "/stty.after"));
  // "speed 38400 baud; rows 25; columns 80; line = 0;": the size goes.
  std::string::size_type rows = text.find("rows ");
  std::string::size_type line = text.find("line =");
  // Cuts from "rows " up to "line =", so a resize does not change the result.
  if (rows != std::string::npos && line != std::string::npos && line > rows) text.erase(rows, line - rows);
  return text;
}

void TmuxSession::Resize(int columns, int rows) {
  Tmux({"resize-window", "-t", "t", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  // Only the width is kept, for the padding in Cells and RowsShow.
  columns_ = columns;
}

int TmuxSession::CommandPid() {
  // The command is the pane's sh's child (sh forks it, having more to do after).
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    // Only numeric entries in /proc are processes.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = ReadFile(entry.path().string() + "/stat");
    // pid (comm) state ppid ...: comm may hold spaces, so read after the last ')'.
    std::string::size_type close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    // Returns the first living child of the pane's shell, skipping zombies; 0 when none is found.
    if (ppid == pane_pid_ && state != "Z") return std::atoi(name.c_str());
  }
  return 0;
}

bool TmuxSession::Signal(int signal_number) {
  int pid = CommandPid();
  // False when no command process was found or kill failed.
  return pid > 0 && kill(pid, signal_number) == 0;
}

}  // namespace termtest
