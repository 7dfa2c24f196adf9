// Drive letters and names that lead nowhere, in a real terminal: a DOS path
// typed in qlsetup's data path field is found on a mapped drive and saved as
// typed; a letter that is mapped to nothing is not found; a wrong mapping
// stops qlsetup before it takes the terminal; qldoc treats a QL.DOC that
// leads nowhere as a missing one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/terminal/qlsetup_session.h"

namespace termtest {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kQldoc = ShellQuote(QLDOC_PATH);
constexpr std::size_t kDataPathOffset = 557;

// DataPath as QL3.DAT holds it.
std::string SavedDataPath(const std::string& file) { return Counted(ReadBytes(file), kDataPathOffset); }

// From the main menu into the data path field, cleared.
::testing::AssertionResult OpenDataPathField(TmuxSession& s) {
  s.SendKeys({"Down", "Enter"});
  if (!s.WaitForText("Enter Drive & Path for Data Files", 5s)) return ::testing::AssertionFailure() << s.Screen();
  s.SendKeys({"C-DC"});
  return ::testing::AssertionSuccess();
}

TEST(DrivesTerminal, APathOnAMappedDriveIsAcceptedAndSavedAsTyped) {
  Folder drive;
  fs::create_directories(drive / "QL/DATA");
  struct Case {
    const char* how;
    const char* typed;
  };
  for (const Case c : {Case{"QL_DRIVES", "C:\\QL\\DATA"}, Case{"--drive", "c:\\ql\\data"}}) {
    SCOPED_TRACE(c.how);
    Folder other;
    const bool by_option = std::string(c.how) == "--drive";
    // The option wins over the environment for its letter.
    std::map<std::string, std::string> env = {
        {"QL_DRIVES", by_option ? "C=" + other.Path() : "D=" + other.Path() + ";C=" + drive.Path()}};
    const std::string arguments = by_option ? " --drive " + ShellQuote("C=" + drive.Path()) : "";
    QlsetupAtMenu run(ExistingFile(), "", env, arguments);
    ASSERT_TRUE(run.ready);
    TmuxSession& s = run.s;
    ASSERT_TRUE(OpenDataPathField(s));
    s.SendText(c.typed);
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForTextGone("Enter Drive & Path for Data Files", 5s)) << s.Screen();
    EXPECT_EQ(s.Screen().find("Path Not Found"), std::string::npos);
    s.SendText("S");  // Save Setup Info
    ASSERT_TRUE(s.WaitForText(" Saving File ", 3s)) << s.Screen();
    ASSERT_TRUE(s.WaitForTextGone(" Saving File ", 3s)) << s.Screen();
    s.SendKeys({"Escape"});
    EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
    EXPECT_EQ(SavedDataPath(run.folder / "QL3.DAT"), std::string(c.typed) + "\\");
  }
}

TEST(DrivesTerminal, ALetterWithoutADriveIsNotFound) {
  Folder drive;
  fs::create_directories(drive / "X");
  QlsetupAtMenu run(ExistingFile(), "", {{"QL_DRIVES", "C=" + drive.Path()}});
  ASSERT_TRUE(run.ready);
  TmuxSession& s = run.s;
  ASSERT_TRUE(OpenDataPathField(s));
  s.SendText("E:\\X");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("Path Not Found, Try Again", 3s)) << s.Screen();
  ASSERT_TRUE(s.WaitForTextGone("Path Not Found, Try Again", 4s)) << s.Screen();
  // The field holds the stored text, backslash added; Esc leaves with it.
  EXPECT_NE(s.Screen().find("E:\\X\\"), std::string::npos) << s.Screen();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextGone("Enter Drive & Path for Data Files", 6s)) << s.Screen();
  s.SendKeys({"Escape"});
  EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
}

TEST(DrivesTerminal, AWrongDriveStopsBeforeTheTerminalIsTaken) {
  Folder folder;
  std::ofstream(folder / "file.txt") << "x";
  struct Case {
    std::vector<std::string> args;
    std::string drives;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, "C=" + folder / "nowhere", "qlsetup: QL_DRIVES: C=" + folder / "nowhere" + ": No such file or directory\n"},
      {{}, "1=" + folder.Path(), "qlsetup: QL_DRIVES: 1=" + folder.Path() + ": not a drive letter\n"},
      {{"--drive", "C=" + folder / "file.txt"}, "",
       "qlsetup: --drive C=" + folder / "file.txt" + ": Not a directory\n"},
      {{"--drive=CD=" + folder.Path()}, "", "qlsetup: --drive CD=" + folder.Path() + ": not a drive letter\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {QLSETUP_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // No terminal at all: the drives are looked at before it is.
    const CommandResult r = RunCommand(argv, {{"QL_DRIVES", c.drives}});
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
  const CommandResult r = RunCommand({QLSETUP_PATH, "--drive"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "qlsetup: option '--drive' needs a value");
}

TEST(DrivesTerminal, AQlDocThatLeadsNowhereShowsTheNotice) {
  Folder work;
  fs::create_symlink("gone.doc", work / "QL.DOC");
  TmuxSession s(kQldoc, In(work));
  ASSERT_TRUE(s.WaitForText("Documentation File Not Found", 5s)) << s.Screen();
  EXPECT_EQ(s.WaitForExit(10s), 0) << s.Screen();
}

}  // namespace
}  // namespace termtest
