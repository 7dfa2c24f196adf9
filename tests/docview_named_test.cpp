// The viewer on documents the user names or pipes in: the character set they
// are read in, tabs, their length, the frame, the find prompt, text out.
#include <clocale>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "docview/charset_guess.h"
#include "docview/text_out.h"
#include "docview/viewer.h"
#include "pc/headless.h"
#include "pc/runtime.h"
#include "tests/temp_dir.h"

namespace {

using docview::DocCharset;
using namespace pc::key;

void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary);
  out << bytes;
}

std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// The document named `doc.txt`, or given as standard input, as the viewer
// reads it.
struct Named {
  std::vector<std::string> lines;
  DocCharset charset = DocCharset::kPc;
  bool cut = false;
  int exit_code = 0;
};
Named* g_named = nullptr;

void ReadNamedProgram() {
  const pc::HeapMark mark = pc::MarkHeap();
  docview::ReadNamedDoc(mark);
  for (int k = 1; k <= docview::DocLineCount; ++k)
    g_named->lines.emplace_back(winlib::LineText(docview::DocLines[static_cast<std::size_t>(k)]));
  g_named->charset = docview::DocShownCharset;
  g_named->cut = docview::DocCut;
  pc::ReleaseHeap(mark);
}

Named ReadNamed(const std::string& bytes, std::optional<DocCharset> chosen = std::nullopt, bool as_input = false) {
  TempDir dir;
  if (as_input) {
    docview::DocFromInput = true;
    docview::DocInput = {bytes};
  } else {
    WriteFile("doc.txt", bytes);
    docview::DocFileName = "doc.txt";
  }
  docview::DocCharsetChosen = chosen;
  Named named;
  g_named = &named;
  pc::HeadlessBackend backend;
  named.exit_code = pc::RunProgram(backend, ReadNamedProgram);
  g_named = nullptr;
  docview::DocFileName.clear();
  docview::DocFromInput = false;
  docview::DocCharsetChosen.reset();
  return named;
}

TEST(DocCharsetGuess, TheSetIsToldByTheWholeDocument) {
  struct Case {
    const char* what;
    std::string bytes;
    DocCharset charset;
    std::string first_line;  // in screen characters
  };
  const std::vector<Case> cases = {
      {"UTF-8 with a copyright sign", "Copyright \xC2\xA9 1994 Jos\xC3\xA9\n", DocCharset::kUtf8,
       "Copyright (C) 1994 Jos\x82"},
      {"UTF-8 with beta, registered and trade marks, euro", "\xCE\xB2 \xC2\xAE \xE2\x84\xA2 5\xE2\x82\xAC",
       DocCharset::kUtf8, "\xE1 (R) TM 5EUR"},
      {"UTF-8 with letters the PC set lacks", "Micha\xC5\x82 \xC5\x98" "eho\xC5\x99 \xC5\xA0" "ev\xC4\x8D" "ik",
       DocCharset::kUtf8, "Michal Rehor Sevcik"},
      {"UTF-8 with a CJK name: one square a character", "\xE5\xB1\xB1\xE7\x94\xB0 (Yamada) caf\xC3\xA9",
       DocCharset::kUtf8, "\xFE\xFE (Yamada) caf\x82"},
      {"UTF-8 Greek, whose bytes are also PC line drawing", "\xCE\xB1\xCE\xB2\xCE\xB3 \xCF\x80",
       DocCharset::kUtf8, "\xE0\xE1\xFE \xE3"},
      {"decomposed accents keep their letter", "cafe\xCC\x81", DocCharset::kUtf8, "cafe"},
      {"PC frames whose bytes are well-formed UTF-8", "Corner \xC8\xBB and bar \xC4\xBF\r\n", DocCharset::kPc,
       "Corner \xC8\xBB and bar \xC4\xBF"},
      {"PC frames and shades", "\xC9\xCD\xCD\xBB\r\n\xBA Men\x82 \xB0\xB1\xB2 \xBA\r\n", DocCharset::kPc,
       "\xC9\xCD\xCD\xBB"},
      {"PC letters inside words", "Men\x82 d\x82j\x85 vu, na\x8Bve\r\n", DocCharset::kPc,
       "Men\x82 d\x82j\x85 vu, na\x8Bve"},
      {"ISO 8859-1 letters inside words", "by Fran\xE7ois Pinard, \xC9tat, na\xEFve\n", DocCharset::kLatin1,
       "by Fran\x87ois Pinard, \x90tat, na\x8Bve"},
      {"Windows-1252 quotation marks", "\x93Hello\x94 and don\x92t \x91quote\x92\n", DocCharset::kWindows1252,
       "\"Hello\" and don't 'quote'"},
      {"a tie is the PC set", "\xE7 \x82", DocCharset::kPc, "\xE7 \x82"},
      {"UTF-16 little endian with its mark", std::string("\xFF\xFE" "C\0a\0f\0\xE9\0\r\0\n\0x\0", 16),
       DocCharset::kUtf16Le, "Caf\x82"},
      {"UTF-16 big endian with its mark", std::string("\xFE\xFF\0C\0a\0f\0\xE9\0\n\0x", 14), DocCharset::kUtf16Be,
       "Caf\x82"},
      {"UTF-16 with a character from beyond the first plane", std::string("\xFF\xFE" "=\xD8\0\xDEx\0", 8),
       DocCharset::kUtf16Le, "\xFEx"},
      {"a lone UTF-8 mark", "\xEF\xBB\xBF", DocCharset::kUtf8, ""},
      {"a lone UTF-16 mark", "\xFF\xFE", DocCharset::kUtf16Le, ""},
      {"ASCII is the PC set", "plain\n", DocCharset::kPc, "plain"},
      {"a byte that is not UTF-8 after a PC pair", "\xC8\xBB \xCD", DocCharset::kPc, "\xC8\xBB \xCD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool as_input : {false, true}) {
      const Named named = ReadNamed(c.bytes, std::nullopt, as_input);
      EXPECT_EQ(named.exit_code, 0);
      EXPECT_EQ(named.charset, c.charset);
      ASSERT_FALSE(named.lines.empty());
      EXPECT_EQ(named.lines[0], c.first_line);
    }
  }
  // The second line of the UTF-16 document: its line ends are two bytes.
  EXPECT_EQ(ReadNamed(std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10)).lines, (std::vector<std::string>{"a", "b"}));
}

TEST(DocCharsetGuess, TheUserChoosesTheSet) {
  struct Case {
    DocCharset chosen;
    std::string bytes, first_line;
  };
  const std::vector<Case> cases = {
      {DocCharset::kLatin1, "caf\xC3\xA9 \x80", "cafA(C) \xFE"},  // 80h is a control code there
      {DocCharset::kWindows1252, "caf\xC3\xA9 \x80", "cafA(C) EUR"},
      {DocCharset::kPc, "caf\xC3\xA9", "caf\xC3\xA9"},
      {DocCharset::kUtf8, "Fran\xE7ois \xC3\xA9", "Fran\xFEois \x82"},  // a byte that is not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(docview::CharsetTitle(c.chosen));
    const Named named = ReadNamed(c.bytes, c.chosen);
    EXPECT_EQ(named.charset, c.chosen);
    EXPECT_EQ(named.lines.at(0), c.first_line);
  }
  EXPECT_EQ(docview::CharsetByName("UTF-8"), DocCharset::kUtf8);
  EXPECT_EQ(docview::CharsetByName("Latin-1"), DocCharset::kLatin1);
  EXPECT_EQ(docview::CharsetByName("utf-16"), std::nullopt);
  EXPECT_EQ(docview::CharsetByName(""), std::nullopt);
}

// Evidence gathered block by block adds up as over the whole: a UTF-8
// character cut between two blocks is still one character.
TEST(DocCharsetGuess, EvidenceAcrossBlocks) {
  docview::CharsetEvidence evidence;
  evidence.Feed("caf\xC3");
  evidence.Feed("\xA9 and \xE2\x82");
  evidence.Feed("\xAC");
  EXPECT_EQ(evidence.Verdict(), DocCharset::kUtf8);
  docview::CharsetEvidence cut;
  cut.Feed("caf\xC3");  // the document ends inside the character
  EXPECT_NE(cut.Verdict(), DocCharset::kUtf8);
}

TEST(DocNamedLoader, TabsStopEveryEightColumns) {
  const Named named = ReadNamed("a\tb\n12345678\tc\n\t\tx\n" + Repeat('x', 74) + "\ty\tz\n\xC3\xA9\tx");
  const std::vector<std::string> expected = {
      "a       b", "12345678        c", "                x", Repeat('x', 74) + "  ",
      "    y       z",  // the split at 76 counts the columns of the line of the file
      "\x82       x",
  };
  EXPECT_EQ(named.lines, expected);
}

TEST(DocNamedLoader, UpTo65535Lines) {
  const auto numbered = [](int n) {
    std::string text;
    for (int k = 1; k <= n; ++k) text += std::to_string(k) + "\n";
    return text;
  };
  for (const auto& [lines, cut] : std::vector<std::pair<int, bool>>{{65535, false}, {65536, true}}) {
    SCOPED_TRACE(lines);
    const Named named = ReadNamed(numbered(lines));
    ASSERT_EQ(named.lines.size(), 65535u);
    EXPECT_EQ(named.lines.back(), "65535");
    EXPECT_EQ(named.cut, cut);
  }
}

// --- the viewer ---

void ViewNamed(pc::HeadlessBackend& backend, const std::string& name) {
  docview::DocFileName = name;
  EXPECT_THROW(pc::RunProgram(backend, docview::DocProgram), pc::HeadlessInputExhausted);
  docview::DocFileName.clear();
}

TEST(DocNamedViewer, ALongDocumentEndsAtItsLastLineWithTheNotice) {
  TempDir dir;
  std::string text;
  for (int k = 1; k <= 70000; ++k) text += "Line " + std::to_string(k) + "\n";
  WriteFile("long.txt", text);
  pc::HeadlessBackend backend;
  backend.Key(kEnd);
  ViewNamed(backend, "long.txt");
  EXPECT_EQ(backend.Cells(1, 43, 80), "Only the First 65535 Lines Are Shown  ");
  EXPECT_EQ(backend.Cells(24, 3, 12), "Line 65535");
}

// The caption fills its room exactly, from column 3 to 78: the name whole
// while it fits, and its end after "..." once it is a character too long;
// the set named after it stays whole.
TEST(DocNamedViewer, TheTitleIsExactlyAsWideAsItsRoom) {
  const std::string title = "Quorlan Documentation - ";
  const int room_without_label = 78 - 3 + 1 - static_cast<int>(title.size());
  struct Case {
    std::string bytes, label;
  };
  for (const Case& c : {Case{"plain\n", ""}, Case{"caf\xC3\xA9\n", " (UTF-8)"}}) {
    const int room = room_without_label - static_cast<int>(c.label.size());
    for (int length : {room - 1, room, room + 1}) {
      SCOPED_TRACE(c.label + " " + std::to_string(length));
      TempDir dir;
      const std::string name = Repeat('n', length - 4) + ".txt";
      WriteFile(name, c.bytes);
      pc::HeadlessBackend backend;
      ViewNamed(backend, name);
      const std::string shown = length <= room ? name : "..." + name.substr(name.size() - (room - 3));
      const std::string caption = title + shown + c.label;
      ASSERT_LE(caption.size(), 76u);
      EXPECT_EQ(backend.Cells(1, 3, 2 + static_cast<int>(caption.size())), caption);
      EXPECT_EQ(backend.Cells(1, 3 + static_cast<int>(caption.size()), 80),
                std::string(78 - caption.size(), ' '));
      if (length >= room) {
        EXPECT_EQ(caption.size(), 76u);
      }
    }
  }
}

// The first page shows before the rest of the file is read, in the set its
// first block shows; where all of the file shows another, the document is
// read again in that one before the first key.
TEST(DocNamedViewer, AllOfTheFileDecidesItsSet) {
  TempDir dir;
  std::string text = "Corner \xC8\xBB and bar \xC4\xBF\n";
  for (int k = 0; k < 1000; ++k) text += Repeat('a', 70) + "\n";
  text += "caf\xC3\xA9, na\xC3\xAFve, \xC3\xA9t\xC3\xA9\n";
  WriteFile("late.txt", text);
  pc::HeadlessBackend backend;
  backend.Key(kEnd);
  ViewNamed(backend, "late.txt");
  EXPECT_EQ(backend.Cells(1, 3, 50), "Quorlan Documentation - late.txt (UTF-8)        ");
  EXPECT_EQ(backend.Cells(24, 3, 18), "café, naïve, été");
  backend = pc::HeadlessBackend();
  ViewNamed(backend, "late.txt");
  EXPECT_EQ(backend.Cells(2, 3, 20), "Corner ■ and bar L");
}

TEST(DocNamedViewer, StandardInputIsNamedOnTheFrame) {
  TempDir dir;
  docview::DocFromInput = true;
  docview::DocInput = {"from a pipe\n"};
  pc::HeadlessBackend backend;
  EXPECT_THROW(pc::RunProgram(backend, docview::DocProgram), pc::HeadlessInputExhausted);
  docview::DocFromInput = false;
  EXPECT_EQ(backend.Cells(1, 3, 42), "Quorlan Documentation - (standard input)");
  EXPECT_EQ(backend.Cells(2, 3, 13), "from a pipe");
}

// Letters typed through the terminal come as their PC characters and are
// found by the case rules; a character without a PC glyph is refused with a
// bell and leaves the text as it was.
TEST(DocNamedViewer, FindTakesTypedPcLetters) {
  TempDir dir;
  WriteFile("menu.txt", "first\nCAF\xC3\x89 CR\xC3\x88ME\nlast\n");
  pc::HeadlessBackend backend;
  backend.Key('/').Type("caf").Key(0x82).Key(kNoGlyph).Key(kEnter);
  ViewNamed(backend, "menu.txt");
  EXPECT_EQ(backend.Beeps(), 1);
  EXPECT_EQ(backend.AttrAt(3, 3), 0x0E);  // "CAFÉ" marked on the bar, on line 2
  EXPECT_EQ(backend.AttrAt(3, 6), 0x0E);
  EXPECT_EQ(backend.AttrAt(3, 7), 0x70);
}

// --- text out ---

std::string WriteOut(const std::string& bytes, const char* locale, int exit_code = 0) {
  TempDir dir;
  WriteFile("doc.txt", bytes);
  docview::DocFileName = "doc.txt";
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, locale);
  std::FILE* out = std::tmpfile();
  EXPECT_EQ(docview::WriteDocAsText(out), exit_code);
  std::setlocale(LC_CTYPE, before.c_str());
  docview::DocFileName.clear();
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(out);
  return text;
}

TEST(DocTextOut, TheDocumentAsTextInTheLocalesSet) {
  const std::string pc_doc = "\xC9\xCD\xBB Men\x81\r\n\ta\x01" + Repeat('x', 100) + "\r\n";
  EXPECT_EQ(WriteOut(pc_doc, "C.UTF-8"), "╔═╗ Menü\n\ta☺" + Repeat('x', 100) + "\n");
  EXPECT_EQ(WriteOut(pc_doc, "C"), "+-+ Menu\n\tao" + Repeat('x', 100) + "\n");
  EXPECT_EQ(WriteOut("Fran\xE7ois\n", "C.UTF-8"), "François\n");
  // A document longer than the table: its first lines, and a failure.
  std::string lines;
  for (int k = 0; k < 65536; ++k) lines += "x\n";
  EXPECT_EQ(WriteOut(lines, "C", 1).size(), 2u * 65535);
}

}  // namespace
