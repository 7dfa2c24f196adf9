// qlsetup in a real terminal: what the user sees at start-up and in the main
// menu (glyphs and colours), keys, hot letters and the mouse as a terminal
// sends them, QL3.DAT as each action leaves it, and every way out: the exit
// code, the line left on the normal screen and the terminal given back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <thread>

#include "tests/elf_sections.h"
#include "pc/version.h"
#include "tests/terminal/qlsetup_session.h"

namespace termtest {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a save makes of `before` when the settings are as loaded: the saved
// kind's titles and marker words, every other byte as it was.
Bytes SavedOver(Bytes before) {
  PutCounted(before, 0, " Quorlan Version 3.0 Data File ");
  PutCounted(before, 256, " Custom Color Program File ");
  before[512] = 9, before[513] = 0, before[514] = 10, before[515] = 0, before[516] = 90, before[517] = 0;
  return before;
}

// Byte by byte, so that a failure names the offsets.
void ExpectFile(const Bytes& got, const Bytes& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(int(got[i]), int(want[i])) << "QL3.DAT offset " << i;
  }
}

// ---------------------------------------------------------------------------
// The screen

struct Attr {
  int fg, bg;
};
Attr PcAttr(int attribute) { return {kPalette[attribute & 15], kPalette[(attribute >> 4) & 7]}; }

::testing::AssertionResult HasAttr(const Cell& cell, int attribute) {
  Attr want = PcAttr(attribute);
  if (cell.fg == want.fg && cell.bg == want.bg) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "colours " << cell.fg << " on " << cell.bg << ", want " << want.fg
                                       << " on " << want.bg << " (attribute " << std::hex << attribute << "h)";
}

// One capture of the pane with attributes, addressed as the programs count.
class Snapshot {
 public:
  explicit Snapshot(TmuxSession& s) : rows_(s.Cells()) {}
  const Cell& At(int row, int column) const {
    static const Cell kNone;
    if (row < 1 || row > static_cast<int>(rows_.size())) return kNone;
    const auto& cells = rows_[static_cast<std::size_t>(row - 1)];
    if (column < 1 || column > static_cast<int>(cells.size())) return kNone;
    return cells[static_cast<std::size_t>(column - 1)];
  }
  std::string Text(int row, int from, int to) const {
    std::string text;
    for (int c = from; c <= to; ++c) text += At(row, c).glyph;
    return text;
  }

 private:
  std::vector<std::vector<Cell>> rows_;
};

std::string Repeat(const std::string& glyph, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += glyph;
  return text;
}

std::string Blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

// `text` centred in `width` cells, the odd blank on the right.
std::string Centred(const std::string& text, int width) {
  int left = (width - static_cast<int>(text.size())) / 2;
  return Blanks(left) + text + Blanks(width - left - static_cast<int>(text.size()));
}

// Waits until `text` stands at row, column.
bool WaitForTextAt(TmuxSession& s, int row, int column, const std::string& text, std::chrono::milliseconds timeout = 2s) {
  std::size_t cells = 0;
  for (std::size_t i = 0; i < text.size(); ++i) cells += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  return s.WaitUntil([&](const std::vector<std::string>&) {
    return s.Text(row, column, column + static_cast<int>(cells) - 1) == text;
  }, timeout);
}

// Chooses "Save Setup Info" with its hot letter and waits for the notice
// that stays a second while the file is written.
void SaveWithHotLetter(TmuxSession& s) {
  s.SendText("S");
  ASSERT_TRUE(s.WaitForText(" Saving File ", 3s)) << s.Screen();
  ASSERT_TRUE(s.WaitForTextGone(" Saving File ", 3s)) << s.Screen();
  ASSERT_TRUE(AtMainMenu(s, kSaveSetupInfo));
}

std::string TmuxFormat(TmuxSession& s, const std::string& format) {
  std::string out = s.Tmux({"display-message", "-p", "-t", "t", format});
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The program has ended and given the terminal back as it found it.
void ExpectTerminalRestored(TmuxSession& s) {
  EXPECT_EQ(s.SttyModes(SttyWhen::kBefore), s.SttyModes(SttyWhen::kAfter));
  EXPECT_EQ(TmuxFormat(s, "#{alternate_on}"), "0");
  EXPECT_EQ(TmuxFormat(s, "#{cursor_flag}"), "1") << "cursor shown";
  EXPECT_TRUE(s.WaitForText("BEFORE-RUN", 2s)) << "the screen from before the run is back\n" << s.Screen();
  EXPECT_EQ(s.Screen().find("░"), std::string::npos) << "nothing of the program's screen is left\n" << s.Screen();
}

// ---------------------------------------------------------------------------
// Start-up and the main menu

TEST(QlsetupTerminal, FirstStartWarnsCreatesTheDefaultFileThenShowsTheDesktop) {
  Folder folder;
  TmuxSession s(kQlsetup, In(folder));
  ASSERT_TRUE(s.WaitForText(" Press any key to continue ", 5s)) << s.Screen();
  // The window opens exploding: wait for its last step, the bottom frame.
  ASSERT_TRUE(s.WaitUntil([](const std::vector<std::string>& lines) {
    return lines.size() >= 18 && lines[17].find("╝") != std::string::npos;
  }, 2s)) << s.Screen();

  // The file is there before the key, 668 bytes of the default kind.
  Bytes created = ReadBytes(folder / "QL3.DAT");
  ASSERT_EQ(created.size(), kRecordSize);
  EXPECT_EQ(Counted(created, 0), " QUORLAN  Version 3.0 Data File ");
  EXPECT_EQ(Counted(created, 256), " Default Program File ");
  EXPECT_EQ(Word(created, 512), 8);
  EXPECT_EQ(Word(created, 514), 9);
  EXPECT_EQ(Word(created, 516), 91);
  EXPECT_EQ(Counted(created, 557), "");
  EXPECT_EQ(created[665], 0);
  EXPECT_EQ(Word(created, 666), 5);

  {
    Snapshot w(s);
    EXPECT_EQ(w.Text(1, 1, 35), "Quorlan Setup Program  Version 1.01");  // the banner, behind
    // Row 9, column 10, 10 x 61, double frame, all white on blue.
    EXPECT_EQ(w.Text(9, 10, 70), "╔" + Repeat("═", 59) + "╗");
    EXPECT_EQ(w.Text(10, 10, 70), "║" + Centred("WARNING !", 59) + "║");
    const char* const lines[] = {
        "The Setup Program is unable to find the Quorlan ",
        "Data File. At this point the program will create a new   ",
        "Data File that will contain the original default Settings.",
        "You will need to go through the setup program to restore ",
        "the program setup to your preferences.                   ",
    };
    for (int i = 0; i < 5; ++i) {
      std::string line = lines[i];
      EXPECT_EQ(w.Text(12 + i, 10, 70), "║ " + line + Blanks(58 - static_cast<int>(line.size())) + "║");
    }
    for (int row : {11, 17}) EXPECT_EQ(w.Text(row, 10, 70), "║" + Blanks(59) + "║");
    EXPECT_EQ(w.Text(18, 10, 70), "╚" + Repeat("═", 16) + " Press any key to continue " + Repeat("═", 16) + "╝");
    for (int row = 9; row <= 18; ++row)
      for (int column = 10; column <= 70; ++column) {
        ASSERT_TRUE(HasAttr(w.At(row, column), 0x1F)) << row << "," << column;
      }
    EXPECT_FALSE(HasAttr(w.At(9, 71), 0x1F)) << "no shadow";
    EXPECT_FALSE(HasAttr(w.At(19, 12), 0x1F)) << "no shadow";
  }

  // PgDn comes as 0 and 81, the code of Q: the warning must take it whole,
  // or the main menu would quit.
  s.SendKeys({"PgDn"});
  ASSERT_TRUE(AtMainMenu(s));
  std::this_thread::sleep_for(200ms);
  ASSERT_FALSE(s.Exited()) << s.Screen();

  Snapshot d(s);
  auto in_title = [](int row, int column) { return row <= 5 && column >= 20 && column <= 56; };
  auto in_menu = [](int row, int column) { return row >= 8 && row <= 15 && column >= 3 && column <= 34; };
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      if (in_title(row, column) || in_menu(row, column)) continue;
      ASSERT_EQ(d.At(row, column).glyph, "░") << row << "," << column;
      ASSERT_TRUE(HasAttr(d.At(row, column), 0x1F)) << row << "," << column;
    }

  const char* const title[] = {
      "┌───────────────────────────────────┐",
      "│          Quorlan 3.10             │",
      "│   Setup Program Version 1.01      │",
      "│ Colors, Data Path, System Info    │",
      "└───────────────────────────────────┘",
  };
  for (int row = 1; row <= 5; ++row) {
    EXPECT_EQ(d.Text(row, 20, 56), title[row - 1]);
    for (int column = 20; column <= 56; ++column) EXPECT_TRUE(HasAttr(d.At(row, column), 0x70)) << row << "," << column;
  }
  const char* const menu[] = {
      "┌──────────────────────────────┐",
      "│   Choose Colors              │",
      "│   Setup File Directory       │",
      "│   Display System Info        │",
      "│   Save Setup Info            │",
      "│   Quit To DOS                │",
      "│                              │",
      "└──────────────────────────────┘",
  };
  for (int row = 8; row <= 15; ++row) EXPECT_EQ(d.Text(row, 3, 34), menu[row - 8]);
  for (int row = 8; row <= 15; ++row)
    for (int column = 3; column <= 34; ++column) {
      SCOPED_TRACE(testing::Message() << "menu cell " << row << "," << column);
      bool bar = row == 9 && column >= 4 && column <= 33;
      bool hot = row >= 10 && row <= 13 && column == 7;
      EXPECT_TRUE(HasAttr(d.At(row, column), bar ? 0x1F : hot ? 0x7E : 0x70));
    }

  s.SendKeys({"Escape"});
  EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
  ExpectFile(ReadBytes(folder / "QL3.DAT"), created);
}

TEST(QlsetupTerminal, SaveSetupInfoWritesTheSavedKindOverTheFile) {
  const Bytes before = ExistingFile();
  QlsetupAtMenu run(before);
  ASSERT_TRUE(run.ready);
  TmuxSession& s = run.s;
  EXPECT_EQ(s.Screen().find("WARNING"), std::string::npos) << "an existing file is simply loaded";

  s.SendText("S");  // the later of the two entries that begin with S
  ASSERT_TRUE(s.WaitForText(" Saving File ", 3s)) << s.Screen();
  {
    // Row 19, column 32, 4 x 17, white on red.
    Snapshot n(s);
    EXPECT_EQ(n.Text(19, 32, 48), "╔" + Repeat("═", 15) + "╗");
    EXPECT_EQ(n.Text(20, 33, 47), Centred(" Saving File ", 15));
    EXPECT_EQ(n.Text(21, 33, 47), Centred(" QL3.DAT ", 15));
    EXPECT_TRUE(HasAttr(n.At(20, 40), 0x4F));
    EXPECT_TRUE(HasAttr(n.At(22, 48), 0x4F));
  }
  ASSERT_TRUE(s.WaitForTextGone(" Saving File ", 3s)) << s.Screen();
  EXPECT_TRUE(AtMainMenu(s, kSaveSetupInfo));
  ExpectFile(ReadBytes(run.folder / "QL3.DAT"), SavedOver(before));

  s.SendKeys({"Escape"});
  EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
}

TEST(QlsetupTerminal, EscAndQuitToDosEndWithExitCode0AndTheTerminalRestored) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
  } cases[] = {
      {"Esc", {"Escape"}},
      {"Quit To DOS", {"End", "Enter"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QlsetupAtMenu run(ExistingFile());
    ASSERT_TRUE(run.ready);
    TmuxSession& s = run.s;
    EXPECT_EQ(TmuxFormat(s, "#{alternate_on}"), "1");
    EXPECT_EQ(TmuxFormat(s, "#{cursor_flag}"), "0") << "no cursor over the menus";
    s.SendKeys(c.keys);
    EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
    ExpectTerminalRestored(s);
    EXPECT_EQ(s.Lines().at(1), "EXIT:0") << "nothing written on the way out\n" << s.Screen();
    ExpectFile(ReadBytes(run.folder / "QL3.DAT"), ExistingFile());  // quitting never saves
  }
}

// With the terminal's alternate screen off, the program's last screen stays
// in view after it has gone: blank, only the shell's report below it.
TEST(QlsetupTerminal, QuittingLeavesABlankScreen) {
  // The pane's shell talks to its own tmux server through $TMUX.
  QlsetupAtMenu run(ExistingFile(), "tmux set-option -w -g alternate-screen off && ");
  ASSERT_TRUE(run.ready);
  TmuxSession& s = run.s;
  EXPECT_FALSE(s.WaitForText("BEFORE-RUN", 100ms)) << "drawn over the normal screen\n" << s.Screen();
  s.SendKeys({"Escape"});
  ASSERT_EQ(s.WaitForExit(5s), 0) << s.Screen();
  ASSERT_TRUE(s.WaitForText("EXIT:0", 2s));
  for (const std::string& line : s.Lines()) {
    if (line.find("EXIT:0") == std::string::npos) {
      EXPECT_EQ(line.find_first_not_of(' '), std::string::npos) << s.Screen();
    }
  }
}

TEST(QlsetupTerminal, HotLetterDShowsTheSystemInformationUntilAKey) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char* adapter;
  } cases[] = {
      {"colour terminal", {}, "VGA "},
      {"NO_COLOR", {{"NO_COLOR", "1"}}, "MONO"},
  };
  utsname host{};
  ASSERT_EQ(uname(&host), 0);
  std::smatch release;
  std::string host_release = host.release;
  ASSERT_TRUE(std::regex_search(host_release, release, std::regex(R"(^(\d+)\.(\d+))")));
  const std::string version = release[1].str() + "." + release[2].str();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Not the usual set-up: in monochrome the bar is no longer white on blue.
    Folder folder;
    WriteBytes(folder / "QL3.DAT", ExistingFile());
    TmuxSession s(kQlsetup, In(folder, c.env));
    ASSERT_TRUE(s.WaitForText("Quit To DOS", 5s)) << s.Screen();
    s.SendText("d");
    ASSERT_TRUE(s.WaitForText("Graphics Card Installed", 3s)) << s.Screen();
    Snapshot i(s);
    EXPECT_EQ(i.Text(14, 1, 80), "┌" + Repeat("─", 78) + "┐");
    EXPECT_EQ(i.Text(23, 1, 80), "└" + Repeat("─", 78) + "┘");
    // Labels in white, values in yellow from their own columns.
    EXPECT_EQ(i.Text(15, 3, 14), "System Date ");
    EXPECT_EQ(i.Text(15, 34, 45), "System Time ");
    EXPECT_EQ(i.Text(17, 3, 22), "Mouse Support " + Blanks(3) + "ON ");  // tmux reports the mouse
    EXPECT_EQ(i.Text(17, 34, 74), "Your System is Running Under DOS Version ");
    EXPECT_EQ(i.Text(17, 75, 75 + static_cast<int>(version.size())), version + " ");
    EXPECT_EQ(i.Text(19, 3, 22), "EMS Support " + Blanks(5) + "ON ");
    EXPECT_EQ(i.Text(19, 34, 62), std::string("Graphics Card Installed  ") + c.adapter);
    EXPECT_EQ(i.Text(21, 3, 41), "Data File Path          " + Blanks(8) + "C:\\QL\\ ");
    if (c.env.empty()) {
      EXPECT_TRUE(HasAttr(i.At(19, 40), 0x1F)) << "label";
      EXPECT_TRUE(HasAttr(i.At(19, 59), 0x1E)) << "value";
      EXPECT_TRUE(HasAttr(i.At(14, 1), 0x1F)) << "frame";
    }

    // PgDn is 0 and then 81, the code of Q: the screen takes both, so the
    // main menu does not see a Q and quit.
    s.SendKeys({"PgDn"});
    ASSERT_TRUE(s.WaitForTextGone("Graphics Card Installed", 3s)) << s.Screen();
    ASSERT_TRUE(s.WaitForText("Display System Info", 1s));
    std::this_thread::sleep_for(300ms);
    ASSERT_FALSE(s.Exited()) << s.Screen();
    EXPECT_EQ(s.Text(17, 3, 10), "░░░░░░░░") << "the desktop is back\n" << s.Screen();
    if (c.env.empty()) {
      EXPECT_TRUE(BarOn(s, kDisplaySystemInfo));
    }
    s.SendKeys({"Escape"});
    EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
  }
}

// The mouse as the terminal reports it (SGR reports, written straight to
// the program's terminal): moving two rows or more moves the bar one entry,
// a left click chooses the entry under the bar, a right click is Esc.
TEST(QlsetupTerminal, MouseMovesTheBarClicksChooseAndTheRightButtonQuits) {
  const Bytes before = ExistingFile();
  QlsetupAtMenu run(before);
  ASSERT_TRUE(run.ready);
  TmuxSession& s = run.s;
  // The pointer rests at row 3 (counted from 1): its first report only says
  // where it is. Each step down waits for the bar, so that the menu reads
  // the moves one by one.
  s.SendBytes("\x1b[<35;41;3M");
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(BarOn(s, kChooseColors)) << "no movement from the first report";
  int row = 3;
  for (int entry : {kSetupFileDirectory, kDisplaySystemInfo, kSaveSetupInfo}) {
    row += 2;
    s.SendBytes("\x1b[<35;41;" + std::to_string(row) + "M");
    ASSERT_TRUE(BarOn(s, entry)) << "after moving to row " << row;
  }
  EXPECT_EQ(ReadBytes(run.folder / "QL3.DAT"), before) << "moving chooses nothing";

  const std::string at = "41;" + std::to_string(row);
  s.SendBytes("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");  // a left click, where the pointer is
  ASSERT_TRUE(s.WaitForText(" Saving File ", 3s)) << s.Screen();
  ASSERT_TRUE(s.WaitForTextGone(" Saving File ", 3s)) << s.Screen();
  ExpectFile(ReadBytes(run.folder / "QL3.DAT"), SavedOver(before));

  ASSERT_TRUE(AtMainMenu(s, kSaveSetupInfo));
  s.SendBytes("\x1b[<2;" + at + "M\x1b[<2;" + at + "m");  // a right click
  EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
  ExpectTerminalRestored(s);
}

// ---------------------------------------------------------------------------
// Ways out that are not a quit

TEST(QlsetupTerminal, CtrlCEndsWithUserBreakOnTheNormalScreenAndExitCode255) {
  QlsetupAtMenu run(ExistingFile());
  ASSERT_TRUE(run.ready);
  TmuxSession& s = run.s;
  s.SendKeys({"Down"});
  ASSERT_TRUE(BarOn(s, kSetupFileDirectory));
  s.SendKeys({"C-c"});
  EXPECT_EQ(s.WaitForExit(5s), 255) << s.Screen();
  ExpectTerminalRestored(s);
  auto lines = s.Lines();
  EXPECT_EQ(lines.at(1), "User break") << s.Screen();
  EXPECT_EQ(lines.at(2), "EXIT:255") << s.Screen();
  ExpectFile(ReadBytes(run.folder / "QL3.DAT"), ExistingFile());
}

// A run as an ordinary user (uid and gid 65534), where permissions matter:
// the tests run as root, whom none stops. The user works in `work`, inside a
// folder of root's, with a copy of qlsetup the user may run (its start-up
// reads its own file through /proc/self/exe, and the build folder may be
// closed to the user).
constexpr uid_t kNobody = 65534;
const std::string kQlsetupAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ./qlsetup";

class UserWork {
 public:
  // The folder `work`, owned by `owner`, with the mode given.
  UserWork(uid_t owner, mode_t mode) {
    if (chmod(folder_.Path().c_str(), 0755) != 0) throw std::runtime_error("chmod failed");
    work_ = folder_ / "work";
    fs::create_directory(work_);
    fs::copy_file(QLSETUP_PATH, Program());
    if (chmod(Program().c_str(), 0755) != 0 || chown(work_.c_str(), owner, owner) != 0 ||
        chmod(work_.c_str(), mode) != 0)
      throw std::runtime_error("cannot prepare the user's folder");
  }
  std::string operator/(const std::string& name) const { return work_ + "/" + name; }
  std::string Program() const { return *this / "qlsetup"; }
  SessionOptions Options() const {
    SessionOptions options;
    options.directory = work_;
    return options;
  }
  // What the folder holds besides the program, hidden names included.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work_))
      if (entry.path().filename() != "qlsetup") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  Folder folder_;  // made by root, 0700 until opened to the user
  std::string work_;
};

// QL3.DAT is opened for writing even to load it: a read-only one stops the
// program at start-up with DOS error 5 and where it happened.
TEST(QlsetupTerminal, ReadOnlySettingsFileStopsWithFileAccessDenied) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the folder to another user";
  UserWork work(kNobody, 0755);
  WriteBytes(work / "QL3.DAT", ExistingFile());
  ASSERT_EQ(chown((work / "QL3.DAT").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod((work / "QL3.DAT").c_str(), 0444), 0);

  TmuxSession s(kQlsetupAsNobody, work.Options());
  EXPECT_EQ(s.WaitForExit(5s), 5) << s.Screen();
  ExpectTerminalRestored(s);
  auto lines = s.Lines();
  std::smatch where;
  ASSERT_TRUE(std::regex_match(lines.at(1), where, std::regex(R"(File access denied at ([0-9A-F]{4}):([0-9A-F]{4}))")))
      << s.Screen();
  ExpectFile(ReadBytes(work / "QL3.DAT"), ExistingFile());

  // The location is the program's own: addr2line names the source line.
  CommandResult line = RunCommand({"addr2line", "-e", work.Program(), "0x" + where[1].str() + where[2].str()});
  if (line.status == 0) {
    EXPECT_NE(line.out.find("setup/settings.cpp"), std::string::npos) << line.out;
  }
}

// The ways a packager strips a program file: strip itself, only the
// debugging information, and the debug-symbol split into a file of its own.
// Each leaves every byte the loader maps as it was, so the copy still passes
// its own check.
TEST(QlsetupTerminal, StrippedProgramFilesStartAndShowTheirFirstScreen) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> commands;  // on "copy", in the folder
  };
  const Case cases[] = {
      {"strip", {{"strip", "copy"}}},
      {"objcopy --strip-debug", {{"objcopy", "--strip-debug", "copy"}}},
      {"debug split",
       {{"objcopy", "--only-keep-debug", "copy", "copy.debug"},
        {"strip", "--remove-section=.comment", "--remove-section=.note", "--strip-unneeded", "copy"},
        {"objcopy", "--add-gnu-debuglink=copy.debug", "copy"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    ASSERT_TRUE(fs::copy_file(QLSETUP_PATH, folder / "copy"));
    const std::string cd = "cd " + ShellQuote(folder.Path()) + " && ";
    for (const auto& command : c.commands) {
      std::string line;
      for (const std::string& word : command) line += ShellQuote(word) + " ";
      const CommandResult done = RunCommand({"sh", "-c", cd + line});
      ASSERT_EQ(done.status, 0) << line << done.err;
    }
    ASSERT_LT(fs::file_size(folder / "copy"), fs::file_size(QLSETUP_PATH)) << "stripped";
    const std::string work = folder / "work";
    fs::create_directory(work);
    SessionOptions options;
    options.directory = work;
    TmuxSession s(ShellQuote(folder / "copy"), options);
    ASSERT_TRUE(s.WaitForText(" Press any key to continue ", 5s)) << s.Screen();
    s.SendText(" ");
    ASSERT_TRUE(AtMainMenu(s));
    s.SendKeys({"Escape"});
    EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
  }
}

// The user's own settings file where the host makes it hard to find or to
// replace: it is loaded (no warning, no defaults written over it) and saved,
// byte for byte, under its own name, keeping its owner and mode, with no
// other file left beside it.
TEST(QlsetupTerminal, TheUsersFileIsLoadedAndSavedWhereverTheHostAllows) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the folder to another user";
  struct Case {
    const char* name;
    uid_t runs_as, folder_owner;
    mode_t folder_mode;
    const char* file;
    mode_t file_mode;
  } cases[] = {
      // The existence of QL3.DAT is a look-up, never a listing.
      {"folder the user may enter and write but not list", kNobody, kNobody, 0300, "QL3.DAT", 0644},
      // No new file can be made beside it, so the record goes over it.
      {"writable file in another user's folder", kNobody, 0, 0755, "QL3.DAT", 0640},
      // As copied from DOS media.
      {"lower-case name", 0, 0, 0755, "ql3.dat", 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserWork work(c.folder_owner, c.folder_mode);
    const Bytes before = ExistingFile();
    WriteBytes(work / c.file, before);
    ASSERT_EQ(chown((work / c.file).c_str(), c.runs_as, c.runs_as), 0);
    ASSERT_EQ(chmod((work / c.file).c_str(), c.file_mode), 0);

    TmuxSession s(c.runs_as == kNobody ? kQlsetupAsNobody : "./qlsetup", work.Options());
    ASSERT_TRUE(AtMainMenu(s)) << s.Screen();
    EXPECT_EQ(s.Screen().find("WARNING"), std::string::npos) << s.Screen();
    ExpectFile(ReadBytes(work / c.file), before);
    SaveWithHotLetter(s);
    s.SendKeys({"Escape"});
    EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
    ExpectTerminalRestored(s);
    ExpectFile(ReadBytes(work / c.file), SavedOver(before));
    struct stat st{};
    ASSERT_EQ(stat((work / c.file).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.runs_as);
    EXPECT_EQ(st.st_mode & 07777, c.file_mode);
    EXPECT_EQ(work.Files(), std::vector<std::string>{c.file});
  }
}

// One changed byte of code, in a program file as built and in a stripped
// one, stops the program before it has written anything. The byte is in
// code that runs only after the check (the main menu's, or the system
// summary's where the optimiser has merged the menu into its caller): a byte
// the program runs before it (the first screen) could crash it first, as
// with any damaged program.
TEST(QlsetupTerminal, DamagedProgramFileStopsWithOneLineAndWritesNothing) {
  const Bytes built = ReadBytes(QLSETUP_PATH);
  auto menu = elf_test::FunctionInSection(built, "_ZN5setup11RunMainMenuEv");
  if (!menu) menu = elf_test::FunctionInSection(built, "_ZN5setup14ShowSystemInfoEv");
  ASSERT_TRUE(menu) << "the program as built has a symbol table";
  for (bool stripped : {false, true}) {
    SCOPED_TRACE(stripped ? "stripped" : "as built");
    Folder folder;
    const std::string program = folder / "qlsetup";
    ASSERT_TRUE(fs::copy_file(QLSETUP_PATH, program));
    if (stripped) {
      ASSERT_EQ(RunCommand({"strip", program}).status, 0);
    }
    Bytes image = ReadBytes(program);
    const auto text = elf_test::SectionInFile(image, ".text");
    ASSERT_TRUE(text);
    ASSERT_LT(menu->offset + menu->size / 2, text->size);
    image[text->offset + menu->offset + menu->size / 2] ^= 0x5A;
    WriteBytes(program, image);
    const std::string work = folder / "work";
    fs::create_directory(work);

    SessionOptions options;
    options.directory = work;
    TmuxSession s(ShellQuote(program), options);
    EXPECT_EQ(s.WaitForExit(5s), 1) << s.Screen();
    ExpectTerminalRestored(s);
    auto lines = s.Lines();
    EXPECT_EQ(lines.at(1), "The qlsetup program file is damaged; install qlsetup again.") << s.Screen();
    EXPECT_EQ(lines.at(2), "EXIT:1") << s.Screen();
    EXPECT_TRUE(fs::is_empty(work)) << "no QL3.DAT";
  }
}

// A file system of two pages that QL3.DAT and a page of filler fill up.
// Mounting needs root (or the right to mount); without it the test is skipped.
class FullDisk {
 public:
  FullDisk() {
    if (RunCommand({"mount", "-t", "tmpfs", "-o", "size=8k,mode=0755", "tmpfs", folder_.Path()}).status != 0) return;
    mounted_ = true;
    WriteBytes(folder_ / "QL3.DAT", ExistingFile());
    WriteBytes(folder_ / "filler", Bytes(4096, 'x'));
  }
  ~FullDisk() {
    // Lazily: the pane's shell may still be on its way out of the folder.
    if (mounted_) RunCommand({"umount", "-l", folder_.Path()});
  }
  bool Mounted() const { return mounted_; }
  const Folder& Dir() const { return folder_; }
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.Path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  Folder folder_;
  bool mounted_ = false;
};

// Saving onto a full disk brings up the disk prompt, naming QL3.DAT. Retry
// after room has been made saves; Give up ends with "Disk full" and the old
// file exactly as it was.
TEST(QlsetupTerminal, FullDiskWhileSavingIsOfferedToTheUser) {
  for (bool retry : {true, false}) {
    SCOPED_TRACE(retry ? "retry after making room" : "give up");
    FullDisk disk;
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    TmuxSession s(kQlsetup, In(disk.Dir()));
    ASSERT_TRUE(AtMainMenu(s));
    s.SendText("S");
    ASSERT_TRUE(s.WaitForText(" Disk Error ", 3s)) << s.Screen();
    {
      // Row 9, column 10, 6 x 60, white on red, over the saving notice.
      Snapshot p(s);
      EXPECT_EQ(p.Text(9, 10, 69), "╔═ Disk Error " + Repeat("═", 45) + "╗");
      EXPECT_EQ(p.Text(10, 10, 69), "║ The disk is full." + Blanks(40) + "║");
      EXPECT_EQ(p.Text(11, 10, 69), "║ File: QL3.DAT" + Blanks(44) + "║");
      EXPECT_EQ(p.Text(13, 10, 69), "║ R = Retry    G = Give up" + Blanks(33) + "║");
      EXPECT_TRUE(HasAttr(p.At(10, 12), 0x4F));
      EXPECT_TRUE(HasAttr(p.At(14, 69), 0x4F));
      EXPECT_EQ(p.Text(20, 33, 47), Centred(" Saving File ", 15));
    }
    if (retry) {
      fs::remove(disk.Dir() / "filler");
      s.SendText("r");
      ASSERT_TRUE(s.WaitForTextGone(" Disk Error ", 3s)) << s.Screen();
      ASSERT_TRUE(s.WaitForTextGone(" Saving File ", 3s)) << s.Screen();
      ASSERT_TRUE(AtMainMenu(s, kSaveSetupInfo));
      ExpectFile(ReadBytes(disk.Dir() / "QL3.DAT"), SavedOver(ExistingFile()));
      s.SendKeys({"Escape"});
      EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
    } else {
      s.SendText("g");
      EXPECT_EQ(s.WaitForExit(5s), 101) << s.Screen();
      ExpectTerminalRestored(s);
      EXPECT_TRUE(std::regex_match(s.Lines().at(1), std::regex(R"(Disk full at [0-9A-F]{4}:[0-9A-F]{4})")))
          << s.Screen();
      ExpectFile(ReadBytes(disk.Dir() / "QL3.DAT"), ExistingFile());
    }
    const std::vector<std::string> left =
        retry ? std::vector<std::string>{"QL3.DAT"} : std::vector<std::string>{"QL3.DAT", "filler"};
    EXPECT_EQ(disk.Listing(), left) << "no temporary file left behind";
  }
}

// ---------------------------------------------------------------------------
// The screens behind the main menu

// The request the program is made for: one colour changed in the Menus
// form, then saved.
TEST(QlsetupTerminal, TypicalColourRequestChangesOneByteOfTheFile) {
  const Bytes before = ExistingFile();
  QlsetupAtMenu run(before);
  ASSERT_TRUE(run.ready);
  TmuxSession& s = run.s;

  s.SendKeys({"Enter"});  // Choose Colors
  ASSERT_TRUE(s.WaitForText("Custom Color Setup", 3s)) << s.Screen();
  s.SendText("c");  // Custom Color Setup
  ASSERT_TRUE(s.WaitForText("Program Colors", 3s)) << s.Screen();
  s.SendText("p");  // Program Colors: the chart and the category menu
  ASSERT_TRUE(s.WaitForText(" Foreground Color ", 3s)) << s.Screen();
  ASSERT_TRUE(s.WaitForText("Error Messages", 3s)) << s.Screen();
  {
    // Each chart number in its own colour on its row's background; row 5
    // is background 1.
    Snapshot chart(s);
    int column = 8;
    for (int f = 0; f < 16; ++f) {
      std::string number = std::to_string(f);
      EXPECT_EQ(chart.Text(5, column, column + static_cast<int>(number.size()) + 2), " " + number + "  ");
      EXPECT_TRUE(HasAttr(chart.At(5, column + 1), 0x10 | f)) << "number " << f;
      column += static_cast<int>(number.size()) + 3;
    }
  }

  s.SendKeys({"Enter"});  // Menus
  ASSERT_TRUE(s.WaitForText(" Menu Highlight Bar Backgound Color ", 3s)) << s.Screen();
  EXPECT_TRUE(s.WaitForText(" Set Colors ", 1s));
  // Field 4 stands on inside row 5 of the form at (13, 24), column 47.
  EXPECT_EQ(s.Text(18, 25, 60), " Menu Highlight Bar Backgound Color ");
  EXPECT_EQ(s.Text(18, 71, 71), "7");
  EXPECT_TRUE(HasAttr(s.CellAt(18, 71), 0x70));
  s.SendKeys({"Down", "Down", "Down"});
  s.SendText("4");
  ASSERT_TRUE(WaitForTextAt(s, 18, 71, "4")) << s.Screen();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextGone(" Set Colors ", 3s)) << s.Screen();
  s.SendKeys({"Escape"});  // the category menu and the chart
  ASSERT_TRUE(s.WaitForTextGone(" Foreground Color ", 3s)) << s.Screen();
  ASSERT_TRUE(s.WaitForText("Program Colors", 3s)) << s.Screen();
  s.SendKeys({"Escape"});  // the kind menu
  ASSERT_TRUE(s.WaitForTextGone("Program Colors", 3s)) << s.Screen();
  s.SendKeys({"Escape"});  // the colour setup menu
  ASSERT_TRUE(s.WaitForTextGone("Custom Color Setup", 3s)) << s.Screen();
  ASSERT_TRUE(AtMainMenu(s, kChooseColors));
  EXPECT_EQ(ReadBytes(run.folder / "QL3.DAT"), before) << "nothing saved yet";

  SaveWithHotLetter(s);
  Bytes want = SavedOver(before);
  want[521] = 4;  // slot 3, the menu bar's background
  ExpectFile(ReadBytes(run.folder / "QL3.DAT"), want);
  s.SendKeys({"Escape"});
  EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
}

TEST(QlsetupTerminal, PatternGridChoosesTwelveAndTheSaveKeepsIt) {
  const Bytes before = ExistingFile();  // pattern 7
  QlsetupAtMenu run(before);
  ASSERT_TRUE(run.ready);
  TmuxSession& s = run.s;
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("Custom Color Setup", 3s)) << s.Screen();
  s.SendText("c");
  ASSERT_TRUE(s.WaitForText("Screen Background Color", 3s)) << s.Screen();
  s.SendText("s");
  ASSERT_TRUE(s.WaitForText(" Press Number To Set Main Menu Screen Background Color ", 3s)) << s.Screen();
  {
    Snapshot g(s);
    // Swatches of 8 x 4 cells: 5 (light shade, white on blue) in grid row 0,
    // column 4; 12 (dark shade, black on light grey) in grid row 1, column 3.
    struct Swatch {
      int top, left;
      const char* glyph;
      int attribute;
    };
    for (Swatch w : {Swatch{1, 42, "░", 0x1F}, Swatch{7, 32, "▓", 0x70}}) {
      for (int row = w.top; row < w.top + 4; ++row) {
        EXPECT_EQ(g.Text(row, w.left, w.left + 7), Repeat(w.glyph, 8)) << row;
        EXPECT_TRUE(HasAttr(g.At(row, w.left), w.attribute));
        EXPECT_TRUE(HasAttr(g.At(row, w.left + 7), w.attribute));
      }
      EXPECT_EQ(g.At(w.top, w.left + 8).glyph, " ") << "the gap after a swatch";
    }
    EXPECT_EQ(g.Text(11, 2, 77), "    9         10        11        12        13        14        15        16");
    // The number, blue on light grey at row 24, column 58.
    EXPECT_EQ(g.Text(24, 58, 59), "7 ");
    EXPECT_TRUE(HasAttr(g.At(24, 58), 0x71));
  }
  s.SendKeys({"BSpace"});
  s.SendText("12");
  ASSERT_TRUE(WaitForTextAt(s, 24, 58, "12")) << s.Screen();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextGone("Press Number To Set", 3s)) << s.Screen();
  ASSERT_TRUE(s.WaitForText("Screen Background Color", 3s)) << s.Screen();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextGone("Screen Background Color", 3s)) << s.Screen();
  s.SendKeys({"Escape"});
  // (An Esc and a letter arriving together read as Alt+letter: wait.)
  ASSERT_TRUE(s.WaitForTextGone("Custom Color Setup", 3s)) << s.Screen();
  ASSERT_TRUE(AtMainMenu(s, kChooseColors));

  SaveWithHotLetter(s);
  Bytes want = SavedOver(before);
  want[666] = 12;
  want[667] = 0;
  ExpectFile(ReadBytes(run.folder / "QL3.DAT"), want);
  s.SendKeys({"Escape"});
  EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
}

// The data directory: F1 help over the field, a path that is not there
// (refused with the red notice), then one that is, saved in QL3.DAT.
TEST(QlsetupTerminal, DataPathRefusedThenCorrectedAndSaved) {
  const Bytes before = ExistingFile();
  QlsetupAtMenu run(before);
  ASSERT_TRUE(run.ready);
  TmuxSession& s = run.s;
  fs::create_directory(run.folder / "DATA");
  s.SendKeys({"Down", "Enter"});  // Setup File Directory
  ASSERT_TRUE(s.WaitForText("Enter Drive & Path for Data Files", 3s)) << s.Screen();
  // The field: row 17, from column 29, 35 cells, black on light grey.
  auto field = [&] { return s.Text(17, 29, 63); };
  auto cursor = [&] { return TmuxFormat(s, "#{cursor_flag} #{cursor_y} #{cursor_x}"); };
  EXPECT_EQ(field(), "C:\\QL\\" + Blanks(29));
  EXPECT_TRUE(HasAttr(s.CellAt(17, 29), 0x70));
  EXPECT_TRUE(HasAttr(s.CellAt(17, 63), 0x70));

  s.SendKeys({"C-DC"});  // Ctrl+Del empties the field
  s.SendText("NODIR");
  ASSERT_TRUE(WaitForTextAt(s, 17, 29, "NODIR" + Blanks(30))) << s.Screen();
  EXPECT_EQ(cursor(), "1 16 33");  // behind the text (tmux counts from 0)

  s.SendKeys({"F1"});
  ASSERT_TRUE(s.WaitForText(" Help Topic Not Found ", 3s)) << s.Screen();
  EXPECT_EQ(s.Text(16, 2, 23), " Help Topic Not Found ");
  EXPECT_EQ(s.Text(15, 1, 80), "┌" + Repeat("─", 78) + "┐");
  EXPECT_TRUE(HasAttr(s.CellAt(16, 40), 0x1F));
  s.SendKeys({"F1"});  // any key closes the help; this one types nothing
  ASSERT_TRUE(s.WaitForTextGone(" Help Topic Not Found ", 3s)) << s.Screen();
  EXPECT_EQ(field(), "NODIR" + Blanks(30));
  EXPECT_TRUE(HasAttr(s.CellAt(17, 29), 0x70));
  EXPECT_TRUE(s.WaitForText("Enter Drive & Path for Data Files", 100ms)) << "the directory window is still there";
  EXPECT_EQ(cursor(), "1 16 33");

  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("  Path Not Found, Try Again ", 3s)) << s.Screen();
  {
    Snapshot n(s);
    EXPECT_EQ(n.Text(12, 21, 51), "╔" + Repeat("═", 29) + "╗");
    EXPECT_EQ(n.Text(13, 21, 51), "║  Path Not Found, Try Again  ║");
    EXPECT_TRUE(HasAttr(n.At(13, 30), 0x4F));
    EXPECT_TRUE(HasAttr(n.At(14, 51), 0x4F));
  }
  ASSERT_TRUE(s.WaitForTextGone("Path Not Found", 3s)) << s.Screen();
  EXPECT_EQ(field(), "NODIR\\" + Blanks(29)) << "the stored text, with its backslash";

  s.SendKeys({"C-DC"});
  s.SendText("DATA");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextGone("Enter Drive & Path for Data Files", 3s)) << s.Screen();
  ASSERT_TRUE(AtMainMenu(s, kSetupFileDirectory));
  EXPECT_EQ(TmuxFormat(s, "#{cursor_flag}"), "0") << "the cursor is hidden again";

  SaveWithHotLetter(s);
  Bytes want = SavedOver(before);
  PutCounted(want, 557, "DATA\\");
  ExpectFile(ReadBytes(run.folder / "QL3.DAT"), want);
  s.SendKeys({"Escape"});
  EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
}

// ---------------------------------------------------------------------------
// Keys, signals and the terminal at the host's boundary

// Alt+x arrives as ESC x: it is the PC's Alt+X, which the menus and forms
// ignore, never Esc. rxvt's Alt+Up (ESC ESC [ A) is Up.
TEST(QlsetupTerminal, AltKeysDoNothingInTheMainMenuAndAColourForm) {
  const Bytes before = ExistingFile();
  QlsetupAtMenu run(before);
  ASSERT_TRUE(run.ready);
  TmuxSession& s = run.s;
  s.SendKeys({"M-x"});
  std::this_thread::sleep_for(300ms);
  ASSERT_FALSE(s.Exited()) << s.Screen();
  EXPECT_TRUE(BarOn(s, kChooseColors));
  s.SendBytes("\x1b\x1b[A");
  ASSERT_TRUE(BarOn(s, 13)) << "Up from the first entry wraps to Quit To DOS\n" << s.Screen();
  s.SendKeys({"Home", "Enter"});  // Choose Colors
  ASSERT_TRUE(s.WaitForText("Custom Color Setup", 3s)) << s.Screen();
  s.SendText("c");
  ASSERT_TRUE(s.WaitForText("Program Colors", 3s)) << s.Screen();
  s.SendText("p");
  ASSERT_TRUE(s.WaitForText("Error Messages", 3s)) << s.Screen();
  s.SendKeys({"Enter"});  // Menus
  ASSERT_TRUE(s.WaitForText(" Set Colors ", 3s)) << s.Screen();
  s.SendKeys({"M-5"});
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(s.WaitForText(" Set Colors ", 100ms)) << "the form is still open\n" << s.Screen();
  s.SendText("3");  // the field still takes keys
  ASSERT_TRUE(s.WaitForText(" Menu Highlight Bar Backgound Color ", 1s)) << s.Screen();
  for (int i = 0; i < 4; ++i) s.SendKeys({"Escape"});
  ASSERT_TRUE(AtMainMenu(s, kChooseColors));
  s.SendKeys({"Escape"});
  EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
  ExpectFile(ReadBytes(run.folder / "QL3.DAT"), before);
}

// A path pasted in one write arrives whole in the field (the BIOS buffer
// holds 15 keys; the rest waits in the terminal until there is room): 30
// characters, twice what the buffer holds.
TEST(QlsetupTerminal, APastedPathArrivesWhole) {
  const Bytes before = ExistingFile();
  QlsetupAtMenu run(before);
  ASSERT_TRUE(run.ready);
  TmuxSession& s = run.s;
  fs::create_directories(run.folder / "QUORLANDATA/SECONDLEVEL/THIRD");
  const std::string path = "QUORLANDATA\\SECONDLEVEL\\THIRD\\";
  ASSERT_EQ(path.size(), 30u);
  s.SendKeys({"Down", "Enter"});  // Setup File Directory
  ASSERT_TRUE(s.WaitForText("Enter Drive & Path for Data Files", 3s)) << s.Screen();
  s.SendKeys({"C-DC"});
  ASSERT_TRUE(WaitForTextAt(s, 17, 29, Blanks(35))) << s.Screen();
  s.Tmux({"set-buffer", path});
  s.Tmux({"paste-buffer", "-t", "t"});
  ASSERT_TRUE(WaitForTextAt(s, 17, 29, path, 3s)) << s.Screen();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextGone("Enter Drive & Path for Data Files", 3s)) << s.Screen();
  SaveWithHotLetter(s);
  Bytes want = SavedOver(before);
  PutCounted(want, 557, path);
  ExpectFile(ReadBytes(run.folder / "QL3.DAT"), want);
  s.SendKeys({"Escape"});
  EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
}

// Output flow control is off while the program runs: Ctrl-S freezes
// nothing, the next key still moves the bar; the terminal gets it back.
TEST(QlsetupTerminal, CtrlSFreezesNothing) {
  QlsetupAtMenu run(ExistingFile());
  ASSERT_TRUE(run.ready);
  TmuxSession& s = run.s;
  s.SendKeys({"C-s"});
  s.SendKeys({"Down"});
  ASSERT_TRUE(BarOn(s, kSetupFileDirectory)) << s.Screen();
  s.SendKeys({"Escape"});
  EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
  ExpectTerminalRestored(s);
}

// Started with SIGQUIT ignored (nohup, a script's background job), the
// program keeps it ignored and runs on in its screen.
TEST(QlsetupTerminal, SigquitIgnoredAtStartLeavesTheProgramRunning) {
  QlsetupAtMenu run(ExistingFile(), "trap '' QUIT; ");
  ASSERT_TRUE(run.ready);
  TmuxSession& s = run.s;
  ASSERT_TRUE(s.Signal(SIGQUIT));
  std::this_thread::sleep_for(300ms);
  ASSERT_FALSE(s.Exited()) << s.Screen();
  EXPECT_EQ(TmuxFormat(s, "#{alternate_on}"), "1");
  s.SendKeys({"Down"});
  ASSERT_TRUE(BarOn(s, kSetupFileDirectory)) << s.Screen();
  s.SendKeys({"Escape"});
  EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
  ExpectTerminalRestored(s);
}

// Ctrl-C acts while the program is held for a larger terminal.
TEST(QlsetupTerminal, CtrlCWhileTheTerminalIsTooSmallEndsWith255) {
  QlsetupAtMenu run(ExistingFile());
  ASSERT_TRUE(run.ready);
  TmuxSession& s = run.s;
  s.Resize(79, 24);
  ASSERT_TRUE(s.WaitForText("Please enlarge the terminal", 3s)) << s.Screen();
  s.SendKeys({"C-c"});
  EXPECT_EQ(s.WaitForExit(3s), 255) << s.Screen();
  ExpectTerminalRestored(s);
  EXPECT_TRUE(s.WaitForText("User break", 1s)) << s.Screen();
  ExpectFile(ReadBytes(run.folder / "QL3.DAT"), ExistingFile());
}

// The command line: the help and the version on stdout with 0, anything else
// the usage on stderr with 2, and never the terminal taken.
TEST(QlsetupTerminal, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // expected in stdout
    const char* err;  // expected in stderr
  } cases[] = {
      {{"-h"}, 0, "usage: qlsetup [-h | -V]", ""},
      {{"--help"}, 0, "Esc (like\n\"Quit To DOS\") ends the program WITHOUT saving", ""},
      {{"-V"}, 0, std::string("qlsetup ") + pc::kVersion + "\n", ""},
      {{"--version"}, 0, std::string("qlsetup ") + pc::kVersion + "\n", ""},
      {{"-x"}, 2, "", "qlsetup: unknown option '-x'\nusage: qlsetup [-h | -V] [--drive LETTER=FOLDER]...\n"},
      {{"--bogus"}, 2, "", "usage: qlsetup"},
      {{"QL3.DAT"}, 2, "", "qlsetup: unexpected argument 'QL3.DAT'"},
      {{"--version", "x"}, 2, "", "usage: qlsetup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> argv = {QLSETUP_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CommandResult r = RunCommand(argv);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.status == 2) {
      EXPECT_EQ(r.out, "");
    }
  }
  // The help names every exit status the program gives.
  const std::string help = RunCommand({QLSETUP_PATH, "--help"}).out;
  for (const char* code : {"  0 ", "  1 ", "  2 ", "2-6", "100", "101", "150", "152", "160", "161", "201-204", "255", "128+N"})
    EXPECT_NE(help.find(code), std::string::npos) << code;
}

// QL3.DAT at the host's boundary

// A pipe under the name QL3.DAT, with no one to write into it, is no
// settings file: the program stops at once with "File access denied"
// instead of waiting for ever, and gives the terminal back.
TEST(QlsetupTerminal, APipeForQl3DatEndsAtOnceWithAClearReport) {
  Folder folder;
  ASSERT_EQ(mkfifo((folder / "QL3.DAT").c_str(), 0644), 0);
  TmuxSession s(Timed(kQlsetup), In(folder));
  EXPECT_EQ(s.WaitForExit(5s), 5) << s.Screen();
  EXPECT_GE(ElapsedMs(folder.Path()), 0);
  EXPECT_LT(ElapsedMs(folder.Path()), 1000);
  ExpectTerminalRestored(s);
  EXPECT_TRUE(std::regex_match(s.Lines().at(1), std::regex("File access denied at [0-9A-F]{4}:[0-9A-F]{4}")))
      << s.Screen();
  EXPECT_TRUE(fs::is_fifo(folder / "QL3.DAT"));
}

}  // namespace
}  // namespace termtest
