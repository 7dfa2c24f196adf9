// Runs a program in a real terminal for tests: a private tmux server with one
// window of a chosen size, keys typed with send-keys, the screen read with
// capture-pane (glyphs, and colours and attributes per cell).
//
//   TmuxSession s(ShellQuote(QLDOC_PATH));          // 80 x 25, empty folder
//   ASSERT_TRUE(s.WaitForText("Not Found", 5s)) << s.Screen();
//   Cell c = s.CellAt(11, 26);                      // row, column from 1
//   s.SendKeys({"Escape"});  s.SendText("abc");
//   std::optional<int> status = s.WaitForExit(10s); // as the shell saw it
//   EXPECT_EQ(s.SttyModes(SttyWhen::kBefore), s.SttyModes(SttyWhen::kAfter));
//
// The command runs through a small sh script in the working folder (a fresh
// empty one unless given) that records `stty -a` before and after it and its
// exit status as sh reports it (128 + n for death by signal n), prints
// "BEFORE-RUN" on the normal screen before the command starts and
// "EXIT:<status>" after it ends. The pane's sh then sleeps, so the last
// screen can still be read. The server, and the folders the session made,
// go away with the object, also when a test fails.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace termtest {

// One cell of the pane as tmux holds it. Colours are palette numbers (0-7
// the ANSI colours, 8-15 the bright ones, up to 255), -1 for the terminal's
// default.
struct Cell {
  std::string glyph = " ";  // UTF-8
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  bool line_drawing = false;  // drawn from the terminal's line-drawing set ('q' is ─)
};

struct SessionOptions {
  int columns = 80;
  int rows = 25;
  // Working folder of the command; empty: a fresh empty folder the session
  // makes (and removes).
  std::string directory;
  // Environment of the command, on top of the defaults (LANG=C.UTF-8 and
  // TERM as tmux sets it); a TERM here overrides tmux's.
  std::map<std::string, std::string> env;
  // What tmux puts in TERM: empty picks tmux-256color, or screen-256color
  // where that terminfo is missing.
  std::string default_terminal;
};

enum class SttyWhen { kBefore, kAfter };

struct CommandResult {
  int status = -1;  // exit code, or 128 + signal
  std::string out, err;
};

// Runs argv directly (no shell), stdin from /dev/null, and collects its output.
CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env = {});

// Quotes a word for sh.
std::string ShellQuote(const std::string& word);

// A folder of the test's own, removed with everything in it (a session's
// folder is made only as the program starts, too late to put files in it).
class Folder {
 public:
  Folder();
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A line of sh that runs `command` and leaves how long it ran, in
// milliseconds, in the file `elapsed.ms` of the working folder; its status
// stays the command's. ElapsedMs reads it back (-1 when there is none).
std::string Timed(const std::string& command);
int ElapsedMs(const std::string& work_dir);

class TmuxSession {
 public:
  // `command` is a line of sh, run in the working folder.
  explicit TmuxSession(const std::string& command, SessionOptions options = {});
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Typing: literal text, tmux key names ("Up", "F1", "Escape", "C-c"), raw
  // bytes (for escape sequences a particular terminal would send).
  void SendText(const std::string& text);
  void SendKeys(const std::vector<std::string>& key_names);
  void SendBytes(const std::string& bytes);

  // The visible pane: one string per row, glyphs as UTF-8, without the blanks
  // at the end of a row (they show nothing, and tmux versions differ in how
  // many of them capture-pane keeps).
  std::vector<std::string> Lines();
  std::string Screen();  // the lines joined with '\n'
  // The visible pane with attributes, [row][column] from 0: every row as wide
  // as the pane, the cells tmux leaves out at its end blank and of the
  // terminal's default colours.
  std::vector<std::vector<Cell>> Cells();
  // Row and column counted from 1, as the programs count them.
  Cell CellAt(int row, int column);
  // The glyphs of row `row` (from 1), columns from..to (from 1).
  std::string Text(int row, int from, int to);

  // Waits until `pred` holds for the screen (Lines()), up to `timeout`. The
  // texts waited for are found with the blanks up to a row's right edge
  // shown, so "KEYS 1 " is not found in "KEYS 10".
  bool WaitUntil(const std::function<bool(const std::vector<std::string>&)>& pred,
                 std::chrono::milliseconds timeout);
  bool WaitForText(const std::string& text, std::chrono::milliseconds timeout);
  bool WaitForTextGone(const std::string& text, std::chrono::milliseconds timeout);
  // Whether the normal screen or its scrollback holds `text` (what the shell
  // printed before the command, say, even if later output scrolled it away).
  bool ScrollbackHas(const std::string& text);
  // Waits for the command to end; its status as sh saw it (128 + n: signal n).
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  bool Exited();

  // `stty -a` in the pane before the command and after it, without the
  // window size (which a test may have changed meanwhile).
  std::string SttyModes(SttyWhen when);

  void Resize(int columns, int rows);
  // The process id of the command (the child of the pane's sh), 0 if none.
  int CommandPid();
  // Sends a signal to the command; false if it is not running.
  bool Signal(int signal_number);

  // Runs a tmux command on this session's server; its standard output.
  std::string Tmux(const std::vector<std::string>& args);
  const std::string& WorkDir() const { return work_dir_; }

 private:
  bool RowsShow(const std::vector<std::string>& lines, const std::string& text) const;

  std::string socket_;
  std::string base_dir_;  // the session's own files (script, stty, status)
  std::string work_dir_;
  int pane_pid_ = 0;
  int columns_ = 80;
};

}  // namespace termtest
