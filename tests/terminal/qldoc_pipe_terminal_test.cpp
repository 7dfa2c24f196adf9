// qldoc on a document that comes through a pipe: on a terminal the keys come
// from the terminal, and with its output not a terminal it converts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/terminal/tmux_session.h"

namespace termtest {
namespace {
using namespace std::chrono_literals;

// Quoted because it is spliced into shell command lines, both the pane command and the sh -c
// pipeline below.
const std::string kQldoc = ShellQuote(QLDOC_PATH);

TEST(QldocPipe, ThePipedDocumentIsShownAndTheKeysComeFromTheTerminal) {
  // With no operand and with "-" alike, the document is read from the pipe while the keys still
  // come from the terminal.
  for (const char* operand : {"", " -"}) {
    SCOPED_TRACE(operand);
    TmuxSession s("printf 'first line\\n\\tsecond\\n' | " + kQldoc + operand);
    ASSERT_TRUE(s.WaitForText("first line", 5s)) << s.Screen();
    EXPECT_NE(s.Screen().find("Quorlan Documentation - (standard input)"), std::string::npos) << s.Screen();
    // The tab before "second" is shown as blanks up to the eighth column.
    EXPECT_NE(s.Screen().find("        second"), std::string::npos) << s.Screen();
    s.SendKeys({"q"});
    EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
  }
}

TEST(QldocPipe, WithOutputNotATerminalTheDocumentIsWrittenAsText) {
  Folder folder;
  const std::string doc = folder.Path() + "/old.doc";
  std::ofstream(doc, std::ios::binary) << "\xC9\xCD\xBB Men\x81\r\n\tFran\x87ois\r\n";
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    // The C locale turns box drawing and accented letters into ASCII look-alikes; in both locales
    // CR LF becomes LF and the tab is kept.
    const std::string expected = std::string(locale) == "C" ? "+-+ Menu\n\tFrancois\n" : "╔═╗ Menü\n\tFrançois\n";
    const CommandResult file = RunCommand({QLDOC_PATH, doc}, {{"LC_ALL", locale}});
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, expected);
    // The piped bytes must give exactly the same text as the file named on the command line.
    const CommandResult piped = RunCommand({"sh", "-c", "cat " + ShellQuote(doc) + " | " + kQldoc}, {{"LC_ALL", locale}});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, expected);
  }
}

}  // namespace
}  // namespace termtest
