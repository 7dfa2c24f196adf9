// qldoc in a real terminal: the notice for a missing QL.DOC, a terminal too
// small for it, SIGTERM while it shows, and the command line: its options
// and a document that cannot be read.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/terminal/tmux_session.h"

namespace termtest {
namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kQldoc = ShellQuote(QLDOC_PATH);
const std::string kNotice = "Documentation File Not Found";

// The viewer is built apart from the program's front; until it is there,
// qldoc is a placeholder that ends at once and shows nothing to test.
bool ViewerIsPlaceholder() {
  std::ifstream in(std::string(QL_SOURCE_DIR) + "/docview/viewer.cpp");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.find("void ViewDocumentation() {}") != std::string::npos;
}

#define SKIP_WITHOUT_VIEWER()                                                   \
  if (ViewerIsPlaceholder()) {                                                  \
    GTEST_SKIP() << "docview/viewer.cpp is still the placeholder: no notice to check"; \
  }

// Checks the notice as a user sees it: a white-on-red double-line box at row
// 10, column 20, 3 x 40, the text centred on row 11, and a light-grey-on-black
// shadow down and to the left (the box moved one row down and two columns
// left, less the box itself).
void ExpectNotice(TmuxSession& s) {
  EXPECT_EQ(s.Text(10, 20, 59), "╔" + [] {
    std::string line;
    for (int i = 0; i < 38; ++i) line += "═";
    return line;
  }() + "╗");
  EXPECT_EQ(s.Text(11, 20, 20), "║");
  EXPECT_EQ(s.Text(11, 59, 59), "║");
  EXPECT_EQ(s.Text(11, 26, 54), "Documentation File Not Found ");
  EXPECT_EQ(s.Text(12, 20, 20), "╚");
  EXPECT_EQ(s.Text(12, 59, 59), "╝");

  auto cells = s.Cells();
  ASSERT_GE(cells.size(), 13u);
  auto at = [&](int row, int column) { return cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)]; };
  for (auto [row, column] : {std::pair{10, 20}, {10, 40}, {11, 21}, {11, 30}, {11, 58}, {12, 59}}) {
    SCOPED_TRACE(testing::Message() << "box cell " << row << "," << column);
    EXPECT_EQ(at(row, column).fg, 15);
    EXPECT_EQ(at(row, column).bg, 1);
  }
  // The shadow: columns 18-19 of rows 11-13, and row 13 from column 18 to 57.
  for (auto [row, column] : {std::pair{11, 18}, {11, 19}, {12, 18}, {12, 19}, {13, 18}, {13, 30}, {13, 57}}) {
    SCOPED_TRACE(testing::Message() << "shadow cell " << row << "," << column);
    EXPECT_EQ(at(row, column).fg, 7);
    EXPECT_EQ(at(row, column).bg, 0);
  }
  // Nothing to the right of the box nor under its right end.
  EXPECT_NE(at(13, 58).bg, 1);
  EXPECT_NE(at(11, 60).bg, 1);
}

TEST(QldocTerminal, MissingFileNoticeShowsThreeSecondsAndTheTerminalIsRestored) {
  SKIP_WITHOUT_VIEWER();
  TmuxSession s(kQldoc);
  ASSERT_TRUE(s.WaitForText(kNotice, 5s)) << s.Screen();
  Clock::time_point shown = Clock::now();
  ExpectNotice(s);
  EXPECT_TRUE(s.WaitForTextGone(kNotice, 6s)) << s.Screen();
  double seconds = std::chrono::duration<double>(Clock::now() - shown).count();
  EXPECT_GE(seconds, 2.8);
  EXPECT_LE(seconds, 4.5);
  EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
  EXPECT_EQ(s.SttyModes(SttyWhen::kBefore), s.SttyModes(SttyWhen::kAfter));
  EXPECT_TRUE(s.WaitForText("BEFORE-RUN", 1s)) << "the screen from before the run is back\n" << s.Screen();
}

TEST(QldocTerminal, TooSmallTerminalAsksToBeEnlargedThenShowsTheNotice) {
  SKIP_WITHOUT_VIEWER();
  SessionOptions options;
  options.columns = 79;
  options.rows = 24;
  TmuxSession s(kQldoc, options);
  ASSERT_TRUE(s.WaitForText("Please enlarge the terminal to at least 80 x 25 (now 79x24)", 5s)) << s.Screen();
  EXPECT_FALSE(s.WaitForText(kNotice, 500ms)) << s.Screen();
  s.Resize(80, 25);
  ASSERT_TRUE(s.WaitForText(kNotice, 3s)) << s.Screen();
  ExpectNotice(s);
  EXPECT_EQ(s.WaitForExit(6s), 0) << s.Screen();
  EXPECT_EQ(s.SttyModes(SttyWhen::kBefore), s.SttyModes(SttyWhen::kAfter));
}

// The program has ended and given the terminal back as it found it.
void ExpectTerminalRestored(TmuxSession& s) {
  EXPECT_EQ(s.SttyModes(SttyWhen::kBefore), s.SttyModes(SttyWhen::kAfter));
  EXPECT_EQ(s.Tmux({"display-message", "-p", "-t", "t", "#{alternate_on}"}), "0\n");
  EXPECT_TRUE(s.WaitForText("BEFORE-RUN", 1s)) << s.Screen();
}

TEST(QldocTerminal, SigtermWhileTheNoticeShowsEndsByThatSignalWithTheTerminalRestored) {
  SKIP_WITHOUT_VIEWER();
  TmuxSession s(kQldoc);
  ASSERT_TRUE(s.WaitForText(kNotice, 5s)) << s.Screen();
  ASSERT_TRUE(s.Signal(SIGTERM));
  EXPECT_EQ(s.WaitForExit(3s), 128 + SIGTERM) << s.Screen();
  ExpectTerminalRestored(s);
  EXPECT_FALSE(s.WaitForText(kNotice, 100ms)) << s.Screen();
}

// Ctrl-C ends the three-second notice at once, and the program with 255.
TEST(QldocTerminal, CtrlCDuringTheNoticeEndsAtOnceWith255) {
  SKIP_WITHOUT_VIEWER();
  TmuxSession s(kQldoc);
  ASSERT_TRUE(s.WaitForText(kNotice, 5s)) << s.Screen();
  Clock::time_point sent = Clock::now();
  s.SendKeys({"C-c"});
  EXPECT_EQ(s.WaitForExit(3s), 255) << s.Screen();
  EXPECT_LT(Clock::now() - sent, 1500ms);
  EXPECT_EQ(s.SttyModes(SttyWhen::kBefore), s.SttyModes(SttyWhen::kAfter));
  EXPECT_TRUE(s.WaitForText("BEFORE-RUN", 1s)) << s.Screen();
}

// A pipe under the name QL.DOC with no one to write into it is no document:
// qldoc stops at once with DOS error 5 instead of waiting for ever, and
// gives the terminal back. The run is timed inside the pane.
TEST(QldocTerminal, APipeForQlDocEndsAtOnceWithAClearReport) {
  SKIP_WITHOUT_VIEWER();
  Folder folder;
  ASSERT_EQ(mkfifo((folder / "QL.DOC").c_str(), 0644), 0);
  SessionOptions options;
  options.directory = folder.Path();
  TmuxSession s(Timed(kQldoc), options);
  EXPECT_EQ(s.WaitForExit(5s), 5) << s.Screen();
  EXPECT_GE(ElapsedMs(s.WorkDir()), 0);
  EXPECT_LT(ElapsedMs(s.WorkDir()), 1000);
  ExpectTerminalRestored(s);
  EXPECT_TRUE(s.WaitForText("Runtime error 5 at ", 1s)) << s.Screen();
  EXPECT_FALSE(s.WaitForText(kNotice, 100ms)) << s.Screen();
}

// A ql.doc in lower case, as copied from DOS media, is the document.
TEST(QldocTerminal, ALowerCaseQlDocIsShown) {
  SKIP_WITHOUT_VIEWER();
  Folder folder;
  std::ofstream(folder / "ql.doc", std::ios::binary) << "The first line of the guide\r\nThe second\r\n";
  SessionOptions options;
  options.directory = folder.Path();
  TmuxSession s(kQldoc, options);
  ASSERT_TRUE(s.WaitForText("The first line of the guide", 5s)) << s.Screen();
  EXPECT_EQ(s.Screen().find(kNotice), std::string::npos) << s.Screen();
  s.SendKeys({"Escape"});
  EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
}

TEST(QldocTerminal, CommandLine) {
  // A folder with a document, a FIFO and a file only root may read.
  std::string tmpl = (std::filesystem::temp_directory_path() / "qldoc-args.XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(tmpl.data());
  std::filesystem::permissions(dir, std::filesystem::perms::all);  // for the unprivileged user
  const std::string doc = (dir / "guide.doc").string(), fifo = (dir / "fifo").string();
  const std::string secret = (dir / "secret.doc").string();
  std::ofstream(doc) << "text\r\n";
  std::ofstream(secret) << "text\r\n";
  std::filesystem::permissions(doc, std::filesystem::perms::owner_read | std::filesystem::perms::others_read);
  std::filesystem::permissions(secret, std::filesystem::perms::owner_read);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const std::vector<std::string> unprivileged = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // expected in stdout
    std::string err;  // expected in stderr
    bool as_nobody = false;
  } cases[] = {
      {{"--help"}, 0, "qldoc", ""},
      {{"--version"}, 0, "qldoc 1.01", ""},
      {{"--bogus"}, 2, "", "usage: qldoc"},
      {{"--help", "x"}, 2, "", "usage: qldoc"},
      {{"a.doc", "b.doc"}, 2, "", "usage: qldoc [-h | -V] [--charset=SET] [FILE]"},
      {{"--charset=ebcdic", doc}, 2, "", "qldoc: unknown character set 'ebcdic'"},
      {{"--charset"}, 2, "", "qldoc: option '--charset' needs a value"},
      // Standard output is a pipe here: the document is written out as text.
      {{"-"}, 0, "\n", ""},  // stdin is /dev/null: an empty document
      {{}, 2, "", "qldoc: QL.DOC: Documentation File Not Found"},  // /dev/null is no document
      {{doc}, 0, "text\n", ""},
      {{"--charset", "utf-8", doc}, 0, "text\n", ""},
      {{"no such.doc"}, 1, "", "qldoc: no such.doc: No such file or directory"},
      {{dir.string()}, 1, "", "qldoc: " + dir.string() + ": Is a directory"},
      {{fifo}, 1, "", "qldoc: " + fifo + ": not a regular file"},  // and no wait for a writer
      {{"/dev/null"}, 1, "", "qldoc: /dev/null: not a regular file"},
      {{secret}, 1, "", "qldoc: " + secret + ": Permission denied", true},
      {{doc}, 0, "text\n", "", true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = c.as_nobody ? unprivileged : std::vector<std::string>{};
    argv.push_back(QLDOC_PATH);
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CommandResult r = RunCommand(argv);
    SCOPED_TRACE(c.args.empty() ? "(no arguments)" : c.args[0] + (c.as_nobody ? " as nobody" : ""));
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.status == 1) {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    }
  }
  std::filesystem::remove_all(dir);
}

// A document that cannot be read is reported before the terminal is taken:
// the screen keeps what it had, one line is added, and the modes are as
// they were.
TEST(QldocTerminal, AMissingDocumentIsOneLineBeforeTheTerminalIsTaken) {
  TmuxSession s(kQldoc + " 'no such.doc'");
  EXPECT_EQ(s.WaitForExit(5s), 1) << s.Screen();
  const std::vector<std::string> lines = s.Lines();
  std::vector<std::string> shown;
  for (std::string line : lines) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) shown.push_back(line);
  }
  const std::vector<std::string> expected = {"BEFORE-RUN", "qldoc: no such.doc: No such file or directory",
                                             "EXIT:1"};
  EXPECT_EQ(shown, expected) << s.Screen();
  EXPECT_EQ(s.SttyModes(SttyWhen::kBefore), s.SttyModes(SttyWhen::kAfter));
}

}  // namespace
}  // namespace termtest
