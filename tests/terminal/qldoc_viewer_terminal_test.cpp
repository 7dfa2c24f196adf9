// qldoc in a real terminal (tmux, 80 x 25) with a document: the shipped guide,
// the keys, the way out, and a document full of terminal control sequences.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "tests/terminal/tmux_session.h"

namespace termtest {
namespace {
using namespace std::chrono_literals;

const std::string kQldoc = ShellQuote(QLDOC_PATH);

// A folder holding a document (QL.DOC unless named), removed with the object.
class DocFolder {
 public:
  explicit DocFolder(const std::string& bytes, const std::string& name = "QL.DOC") {
    std::filesystem::create_directories(std::filesystem::path(folder_ / name).parent_path());
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  SessionOptions Options() const {
    SessionOptions options;
    options.directory = folder_.Path();
    return options;
  }

 private:
  Folder folder_;
};

std::string ShippedGuide() {
  std::ifstream in(QL_SOURCE_DIR "/docs/QL.DOC", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The lines of a PC-character document as the screen shows them.
std::vector<std::string> GuideLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    if (bytes[k] == '\r') {
      lines.push_back(line);
      line.clear();
      if (k + 1 < bytes.size() && bytes[k + 1] == '\n') ++k;
      continue;
    }
    line += bytes[k] == ' ' ? " " : pc::Cp437Utf8(static_cast<std::uint8_t>(bytes[k]));
  }
  return lines;
}

// Interior row r (from 1) shows `text` from column 3.
bool RowShows(TmuxSession& s, int r, const std::string& text) {
  const std::vector<std::string> lines = s.Lines();
  if (static_cast<int>(lines.size()) <= r) return false;
  const std::string& row = lines[static_cast<std::size_t>(r)];
  // Two columns of one byte each: the blank frame and the blank before the
  // text. The row comes without its trailing blanks, so the text's own go too.
  const std::string shown = text.substr(0, text.find_last_not_of(' ') + 1);
  if (row.size() < 2) return shown.empty();
  return row.compare(2, shown.size(), shown) == 0;
}

bool WaitForRow(TmuxSession& s, int r, const std::string& text) {
  return s.WaitUntil([&](const std::vector<std::string>&) { return RowShows(s, r, text); }, 3s);
}

TEST(QldocViewerTerminal, ShowsTheShippedGuideAndMovesThroughIt) {
  const std::string bytes = ShippedGuide();
  const std::vector<std::string> lines = GuideLines(bytes);
  ASSERT_GT(lines.size(), 100u);
  DocFolder folder(bytes);
  TmuxSession s(kQldoc, folder.Options());
  ASSERT_TRUE(s.WaitForText("Quorlan Documentation", 5s)) << s.Screen();

  // The captions on the frame, the guide's own box drawing, the bar.
  EXPECT_EQ(s.Text(1, 1, 24), "  Quorlan Documentation ");
  EXPECT_EQ(s.Text(25, 13, 68), "Direction Keys to Change Location - Esc or Return to End");
  ASSERT_TRUE(WaitForRow(s, 1, lines[0])) << s.Screen();
  EXPECT_EQ(s.Text(2, 3, 5), "┌──");
  for (int r = 1; r <= 23; ++r) EXPECT_TRUE(RowShows(s, r, lines[static_cast<std::size_t>(r - 1)])) << r;
  const Cell frame = s.CellAt(1, 1), bar = s.CellAt(2, 40), text = s.CellAt(3, 40);
  EXPECT_EQ(frame.bg, 4);  // white on blue
  EXPECT_EQ(bar.fg, 0);    // black on light grey
  EXPECT_EQ(bar.bg, 7);
  EXPECT_EQ(text.fg, 15);  // white on black
  EXPECT_EQ(text.bg, 0);

  // Down from the top row: lines 2-24, the bar on line 24 in the bottom row.
  s.SendKeys({"Down"});
  ASSERT_TRUE(WaitForRow(s, 23, lines[23])) << s.Screen();
  EXPECT_TRUE(RowShows(s, 1, lines[1]));
  EXPECT_EQ(s.CellAt(24, 40).bg, 7);
  EXPECT_EQ(s.CellAt(2, 40).bg, 0);

  // PgDn: the page after, from line 25.
  s.SendKeys({"NPage"});
  ASSERT_TRUE(WaitForRow(s, 1, lines[24])) << s.Screen();
  EXPECT_TRUE(RowShows(s, 23, lines[46]));

  // End: the last page, the bar on the last line in the bottom row.
  s.SendKeys({"End"});
  ASSERT_TRUE(WaitForRow(s, 23, lines.back())) << s.Screen();
  EXPECT_TRUE(RowShows(s, 1, lines[lines.size() - 23]));
  EXPECT_EQ(s.CellAt(24, 40).bg, 7);

  // Home: back to the start.
  s.SendKeys({"Home"});
  ASSERT_TRUE(WaitForRow(s, 1, lines[0])) << s.Screen();
  EXPECT_TRUE(RowShows(s, 23, lines[22]));
  EXPECT_EQ(s.CellAt(2, 40).bg, 7);

  s.SendKeys({"Escape"});
  EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
  EXPECT_TRUE(s.WaitForText("BEFORE-RUN", 2s)) << s.Screen();
  EXPECT_EQ(s.Screen().find("Quorlan Documentation"), std::string::npos) << s.Screen();
  EXPECT_EQ(s.SttyModes(SttyWhen::kBefore), s.SttyModes(SttyWhen::kAfter));
}

TEST(QldocViewerTerminal, EnterEndsLikeEsc) {
  DocFolder folder(ShippedGuide());
  TmuxSession s(kQldoc, folder.Options());
  ASSERT_TRUE(s.WaitForText("Quorlan Documentation", 5s)) << s.Screen();
  s.SendKeys({"Down", "Down"});
  s.SendKeys({"Enter"});
  EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
  EXPECT_TRUE(s.WaitForText("BEFORE-RUN", 2s)) << s.Screen();
  EXPECT_EQ(s.SttyModes(SttyWhen::kBefore), s.SttyModes(SttyWhen::kAfter));
}

// Every byte of a document reaches the screen as a glyph: a file of control
// sequences neither retitles the terminal nor recolours or clears it.
TEST(QldocViewerTerminal, ControlSequencesInTheDocumentAreOnlyShown) {
  const std::vector<std::string> doc = {
      "\x1b]0;PWNED\x07",              // window title
      "\x1b]2;PWNED\x1b\\",            // window title, ended by ST
      "\x1b[2J\x1b[H",                 // clear the screen
      "\x1b[31;41;5mRED\x1b[0m",       // colours
      "\x1b[?1049l\x1b[?25h",          // leave the alternate screen, cursor on
      "\x1b" "c",                      // full reset
      "\x1bP+q544e\x1b\\",             // a terminfo query
      "\x07\x08\x09\x0b\x0c\x0e\x0f",  // bell, backspace, tabs, feeds, shifts
  };
  std::string bytes;
  for (const std::string& line : doc) bytes += line + "\r\n";
  DocFolder folder(bytes);
  TmuxSession s(kQldoc, folder.Options());
  const std::string title_before = s.Tmux({"display-message", "-p", "#{pane_title}"});
  ASSERT_TRUE(s.WaitForText("Quorlan Documentation", 5s)) << s.Screen();
  for (std::size_t k = 0; k < doc.size(); ++k) {
    std::string glyphs;
    for (char c : doc[k]) glyphs += pc::Cp437Utf8(static_cast<std::uint8_t>(c));
    EXPECT_TRUE(WaitForRow(s, static_cast<int>(k) + 1, glyphs)) << "line " << k + 1 << "\n" << s.Screen();
  }
  EXPECT_EQ(s.Tmux({"display-message", "-p", "#{pane_title}"}), title_before);
  EXPECT_EQ(s.Tmux({"display-message", "-p", "#{alternate_on}"}), "1\n");
  // "RED" is in the viewer's white on black, the frame still blue.
  const Cell red = s.CellAt(5, 3 + 10);
  EXPECT_EQ(red.glyph, "R");
  EXPECT_EQ(red.fg, 15);
  EXPECT_EQ(red.bg, 0);
  EXPECT_FALSE(red.blink);
  EXPECT_EQ(s.CellAt(1, 40).bg, 4);
  EXPECT_EQ(s.Text(25, 13, 68), "Direction Keys to Change Location - Esc or Return to End");

  s.SendKeys({"Escape"});
  EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
  EXPECT_TRUE(s.WaitForText("BEFORE-RUN", 2s)) << s.Screen();
  EXPECT_EQ(s.Tmux({"display-message", "-p", "#{pane_title}"}), title_before);
  EXPECT_EQ(s.SttyModes(SttyWhen::kBefore), s.SttyModes(SttyWhen::kAfter));
}

// A document named on the command line, its name on the frame; find with
// / and n, the found text marked on the bar; q ends.
TEST(QldocViewerTerminal, ANamedDocumentAndFindingInIt) {
  std::string bytes;
  for (int k = 1; k <= 200; ++k) {
    bytes += "Line " + std::to_string(k) + (k == 30 || k == 150 ? " tells of the Ledger file" : "") + "\r\n";
  }
  DocFolder folder(bytes, "old docs/ledger guide.txt");
  TmuxSession s(kQldoc + " 'old docs/ledger guide.txt'", folder.Options());
  ASSERT_TRUE(s.WaitForText("Quorlan Documentation", 5s)) << s.Screen();
  EXPECT_EQ(s.Text(1, 1, 52), "  Quorlan Documentation - old docs/ledger guide.txt ");
  ASSERT_TRUE(WaitForRow(s, 1, "Line 1 ")) << s.Screen();

  // / and the word: the bar goes to line 30, on the second page (24-46).
  s.SendText("/");
  ASSERT_TRUE(s.WaitForText("Find:", 3s)) << s.Screen();
  s.SendText("ledger");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(WaitForRow(s, 7, "Line 30 tells of the Ledger file")) << s.Screen();
  EXPECT_TRUE(RowShows(s, 1, "Line 24 "));
  EXPECT_EQ(s.CellAt(8, 40).bg, 7) << "the bar is on line 30";
  const Cell found = s.CellAt(8, 3 + 21), after = s.CellAt(8, 3 + 27);
  EXPECT_EQ(found.glyph, "L");
  EXPECT_EQ(found.fg, 11);  // yellow (bright) on black
  EXPECT_EQ(found.bg, 0);
  EXPECT_EQ(after.bg, 7);
  EXPECT_EQ(s.Text(25, 13, 68), "Direction Keys to Change Location - Esc or Return to End");

  // n: the next one, line 150, on the page from 139.
  s.SendText("n");
  ASSERT_TRUE(WaitForRow(s, 12, "Line 150 tells of the Ledger file")) << s.Screen();
  EXPECT_EQ(s.CellAt(13, 40).bg, 7);
  // n again goes round to line 30, and says so.
  s.SendText("n");
  ASSERT_TRUE(s.WaitForText("Search Went On From the Top", 3s)) << s.Screen();
  EXPECT_TRUE(WaitForRow(s, 7, "Line 30 tells")) << s.Screen();

  s.SendText("q");
  EXPECT_EQ(s.WaitForExit(5s), 0) << s.Screen();
  EXPECT_TRUE(s.WaitForText("BEFORE-RUN", 2s)) << s.Screen();
  EXPECT_EQ(s.Screen().find("Quorlan Documentation"), std::string::npos) << s.Screen();
  EXPECT_EQ(s.Tmux({"display-message", "-p", "#{alternate_on}"}), "0\n");
  EXPECT_EQ(s.SttyModes(SttyWhen::kBefore), s.SttyModes(SttyWhen::kAfter));
}

}  // namespace
}  // namespace termtest
