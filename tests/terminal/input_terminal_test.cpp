// Keys, pastes and names as a real terminal and a real user send them: a
// long paste does not hold up Ctrl-C, a bracketed paste belongs to the field
// it lands in and to nothing else, both mouse buttons, and names that cannot
// drive the terminal through a message.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/terminal/qlsetup_session.h"

namespace termtest {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Blanks(std::size_t count) { return std::string(count, ' '); }

// From the main menu into the data path field (row 17, from column 29, 35
// cells), empty.
::testing::AssertionResult InDataPathField(TmuxSession& s) {
  s.SendKeys({"Down", "Enter"});
  if (!s.WaitForText("Enter Drive & Path for Data Files", 3s)) return ::testing::AssertionFailure() << s.Screen();
  s.SendKeys({"C-DC"});
  if (!s.WaitUntil([&](const auto&) { return s.Text(17, 29, 63) == Blanks(35); }, 3s))
    return ::testing::AssertionFailure() << "the field is not empty\n" << s.Screen();
  return ::testing::AssertionSuccess();
}

// Pastes `text` into the pane, bracketed (as the terminal does when the
// program asked for it) or as plain keys.
void Paste(TmuxSession& s, const std::string& text, bool bracketed) {
  s.Tmux({"set-buffer", "--", text});
  if (bracketed) {
    s.Tmux({"paste-buffer", "-p", "-t", "t"});
  } else {
    s.Tmux({"paste-buffer", "-t", "t"});
  }
}

std::string Letters(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('A' + i % 26);
  return text;
}

void ExpectTerminalRestored(TmuxSession& s) {
  EXPECT_EQ(s.SttyModes(SttyWhen::kBefore), s.SttyModes(SttyWhen::kAfter));
  EXPECT_EQ(s.Tmux({"display-message", "-p", "-t", "t", "#{alternate_on}#{keypad_flag}#{cursor_flag}"}), "001\n")
      << "the normal screen, the keypad in normal mode, the cursor shown";
}

// 8 KB pasted as plain keys into the data path field would take hours to
// work through (each full field shows its notice); Ctrl-C still ends the
// program at once, and the terminal is given back.
TEST(InputTerminal, CtrlCActsAtOnceBehindAnEightKilobytePaste) {
  QlsetupAtMenu run(ExistingFile());
  ASSERT_TRUE(run.ready);
  TmuxSession& s = run.s;
  ASSERT_TRUE(InDataPathField(s));
  Paste(s, Letters(8192), false);
  ASSERT_TRUE(s.WaitUntil([&](const auto&) { return s.Text(17, 29, 31) == "ABC"; }, 3s)) << s.Screen();
  const auto sent = std::chrono::steady_clock::now();
  s.SendKeys({"C-c"});
  EXPECT_EQ(s.WaitForExit(5s), 255) << s.Screen();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s);
  ExpectTerminalRestored(s);
}

// A bracketed paste longer than the field fills it with its first 35
// characters, the rest dropped at once: Esc right behind it is not kept
// waiting, and leaves for the main menu.
TEST(InputTerminal, ABracketedPasteFillsTheFieldAndTheRestIsDropped) {
  QlsetupAtMenu run(ExistingFile());
  ASSERT_TRUE(run.ready);
  TmuxSession& s = run.s;
  ASSERT_TRUE(InDataPathField(s));
  const std::string text = Letters(60);
  Paste(s, text, true);
  ASSERT_TRUE(s.WaitUntil([&](const auto&) { return s.Text(17, 29, 63) == text.substr(0, 35); }, 3s))
      << s.Screen();
  const auto sent = std::chrono::steady_clock::now();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextGone("Enter Drive & Path for Data Files", 5s)) << s.Screen();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s);
  EXPECT_TRUE(s.WaitForText("Quit To DOS", 1s)) << s.Screen();
  s.SendKeys({"Escape"});
  EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
}

// Pasted text is no key: in the main menu its hot letters (S saves, Q
// quits) do nothing, and the menu goes on as before.
TEST(InputTerminal, APasteInTheMainMenuChangesNothing) {
  QlsetupAtMenu run(ExistingFile());
  ASSERT_TRUE(run.ready);
  TmuxSession& s = run.s;
  const auto before = fs::last_write_time(run.folder / "QL3.DAT");
  const std::string menu = s.Screen();
  Paste(s, "SQ\r", true);
  std::this_thread::sleep_for(500ms);
  ASSERT_FALSE(s.Exited()) << s.Screen();
  EXPECT_EQ(s.Screen(), menu);
  EXPECT_EQ(fs::last_write_time(run.folder / "QL3.DAT"), before);
  s.SendKeys({"Down", "Down", "Down", "Down"});  // keys still act: Quit To DOS
  s.SendKeys({"Enter"});
  EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
  ExpectTerminalRestored(s);
}

// Both buttons down give nothing; letting the right one go leaves the left
// held, which then chooses the item under the bar.
TEST(InputTerminal, BothButtonsThenTheRightLetGoOpensTheItem) {
  QlsetupAtMenu run(ExistingFile());
  ASSERT_TRUE(run.ready);
  TmuxSession& s = run.s;
  s.SendBytes("\x1b[<35;41;13M");  // the first report only says where the pointer is
  std::this_thread::sleep_for(200ms);
  s.SendBytes("\x1b[<0;41;13M\x1b[<2;41;13M");
  std::this_thread::sleep_for(400ms);
  EXPECT_FALSE(s.WaitForText("Custom Color Setup", 100ms)) << "both buttons chose something\n" << s.Screen();
  s.SendBytes("\x1b[<2;41;13m");
  ASSERT_TRUE(s.WaitForText("Custom Color Setup", 3s)) << s.Screen();
  s.SendBytes("\x1b[<0;41;13m");
}

// A name in a message has its controls written out: nothing it holds
// reaches the terminal raw. An unknown short option is named by its letter,
// also inside a cluster.
TEST(InputTerminal, NamesInMessagesCannotDriveTheTerminal) {
  struct Case {
    std::vector<std::string> argv;
    std::string err;
  } cases[] = {
      {{QLDOC_PATH, "x\033]2;T\007\033[?1049h"}, "qldoc: x\\033]2;T\\007\\033[?1049h: No such file or directory\n"},
      {{QLDOC_PATH, "a\nb\\\x9b" "6n"}, "qldoc: a\\nb\\\\\\2336n: No such file or directory\n"},
      {{QLDOC_PATH, "-x.txt"}, "qldoc: unknown option '-x'\n"},
      {{QLSETUP_PATH, "-xy"}, "qlsetup: unknown option '-x'\n"},
      {{QLSETUP_PATH, "-Vx"}, "qlsetup: unknown option '-x'\n"},
      {{QLSETUP_PATH, "--\033[6n"}, "qlsetup: unknown option '--\\033[6n'\n"},
      {{QLSETUP_PATH, "\033[6n"}, "qlsetup: unexpected argument '\\033[6n'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    CommandResult r = RunCommand(c.argv, {{"LC_ALL", "C.UTF-8"}, {"TERM", "xterm"}});
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(r.err.find('\033'), std::string::npos);
    EXPECT_NE(r.status, 0);
  }
}

// TERM, too, comes from outside: a message that names it has its controls
// written out, and the terminal keeps its title.
TEST(InputTerminal, AnUnknownTermIsNamedEscaped) {
  SessionOptions options;
  options.env = {{"TERM", "x\033]2;T\007"}};
  TmuxSession s(kQlsetup, options);
  EXPECT_EQ(s.WaitForExit(5s), 1) << s.Screen();
  EXPECT_TRUE(s.WaitForText("TERM=x\\033]2;T\\007 is not a known terminal type", 2s)) << s.Screen();
  EXPECT_NE(s.Tmux({"display-message", "-p", "-t", "t", "#{pane_title}"}), "T\n");
}

}  // namespace
}  // namespace termtest
