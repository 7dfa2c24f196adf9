// The documentation viewer: how QL.DOC becomes lines, and what the user sees.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "docview/find.h"
#include "docview/viewer.h"
#include "pc/host_file.h"
#include "pc/cp437.h"
#include "pc/dos.h"
#include "pc/headless.h"
#include "pc/memory.h"
#include "pc/runtime.h"
#include "tests/temp_dir.h"

namespace {

using namespace pc::key;

// Writes the bytes in binary mode, so CR, LF, Ctrl-Z and high bytes reach the file unchanged. The
// name is relative, so the file lands in the current directory.
void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary);
  out << bytes;
}

// The lines as the loader stores them, read in a program of their own.
struct Loaded {
  // One entry per table line, copied from entries 1 to DocLineCount, so pieces of a split line
  // appear here as separate lines.
  std::vector<std::string> lines;
  // Copied from DocCut. The tests expect it true only when the document held more than the 2000
  // lines the table takes.
  bool cut = false;
  // What RunProgram returned: 0 when the load finished, 5 when the file was refused or could not
  // be opened or closed.
  int exit_code = 0;
};
// LoadProgram takes no arguments, so its results travel through this pointer. It is set just
// before a run and put back to null after.
Loaded* g_loaded = nullptr;
const char* g_name = "QL.DOC";

// Takes a heap mark, loads the document into the shared table, copies each line out as text, then
// releases back to the mark. The copies must be made before the release, which gives every line
// back at once.
void LoadProgram() {
  const pc::HeapMark mark = pc::MarkHeap();
  docview::ReadDocFile(g_name, false, mark);
  // The table counts from 1, so entry 0 is never read here.
  for (int k = 1; k <= docview::DocLineCount; ++k)
    g_loaded->lines.emplace_back(winlib::LineText(docview::DocLines[static_cast<std::size_t>(k)]));
  g_loaded->cut = docview::DocCut;
  pc::ReleaseHeap(mark);
}

// Each call gets its own temporary directory and a fresh headless screen. The exit code is kept
// with the lines, so a failed run shows up as an empty list with a non-zero code.
Loaded Load(const std::string& bytes) {
  TempDir dir;
  WriteFile("QL.DOC", bytes);
  Loaded loaded;
  g_loaded = &loaded;
  pc::HeadlessBackend backend;
  loaded.exit_code = pc::RunProgram(backend, LoadProgram);
  g_loaded = nullptr;
  return loaded;
}

std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// A line of n characters that says where each one stood: "0123456789" over
// and over, so that a lost or doubled stretch shows.
std::string Counting(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s.push_back(static_cast<char>('0' + k % 10));
  return s;
}

// Cuts a line into the 76-character pieces the loader stores, for example 153 characters into 76,
// 76 and 1. An empty line still gives one empty piece, just as an empty file loads as one empty
// line.
std::vector<std::string> Pieces(const std::string& line) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < line.size(); at += 76) pieces.push_back(line.substr(at, 76));
  if (pieces.empty()) pieces.emplace_back();
  return pieces;
}

// Each of CR, LF and CR LF ends a line, while LF CR counts as two ends. Ctrl-Z stops the read even
// in the middle of a line. A line end after the last line adds no empty line, yet an empty line
// before it is kept, so "\r\n\r\nx\r\n\r\n" gives "", "", "x" and "".
TEST(DocLoader, LineEndsAndTheEndOfTheFile) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"an empty file is one empty line", "", {""}},
      {"a Ctrl-Z first is one empty line", "\x1A" "after", {""}},
      {"CR LF after the last line adds no line", "one\r\ntwo\r\n", {"one", "two"}},
      {"a last line without a line end is kept", "one\r\ntwo", {"one", "two"}},
      {"CR alone ends a line", "one\rtwo\r", {"one", "two"}},
      {"LF alone ends a line", "one\ntwo\nthree", {"one", "two", "three"}},
      {"LF then CR LF is an empty line between", "one\n\r\ntwo", {"one", "", "two"}},
      {"LF CR is two line ends", "one\n\rtwo", {"one", "", "two"}},
      {"empty lines are kept", "\r\n\r\nx\r\n\r\n", {"", "", "x", ""}},
      {"Ctrl-Z ends the file in the middle of a line", "one\r\ntw\x1A" "o\r\nthree", {"one", "tw"}},
      {"tabs and control characters stay in the line", "\tA\x01\x07\x08\x1B[2J\x7F\xFF", {"\tA\x01\x07\x08\x1B[2J\x7F\xFF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Loaded loaded = Load(c.bytes);
    EXPECT_EQ(loaded.exit_code, 0);
    EXPECT_EQ(loaded.lines, c.lines);
    // Every case is far below 2000 lines, so none of them may report a cut.
    EXPECT_FALSE(loaded.cut);
  }
}

TEST(DocLoader, LongLinesAreSplitWithNothingLost) {
  // The lengths sit on both sides of multiples of 76. 75 and 76 give one piece, 77 and 152 give
  // two, and 153 gives three. The counting pattern makes a dropped or doubled stretch visible.
  for (int length : {75, 76, 77, 152, 153, 200, 255, 256, 300, 1000}) {
    SCOPED_TRACE(length);
    const std::string line = Counting(length);
    for (const char* end : {"\r\n", "\n"}) {
      std::vector<std::string> expected = Pieces(line);
      expected.emplace_back("next");
      // "next" must follow the last piece directly, so a line of exactly 76 characters must not
      // leave an empty piece before its line end.
      EXPECT_EQ(Load(line + end + "next").lines, expected);
    }
    // With no line end at all, the last line splits the same way.
    EXPECT_EQ(Load(line).lines, Pieces(line));
  }
}

TEST(DocLoader, TheTableHoldsTwoThousandLines) {
  const auto numbered = [](int n, const char* end) {
    std::string text;
    for (int k = 1; k <= n; ++k) text += "line " + std::to_string(k) + end;
    return text;
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool cut;
  };
  const std::vector<Case> cases = {
      {"2000 lines fit", numbered(2000, "\r\n"), false},
      {"2000 lines and a Ctrl-Z fit", numbered(2000, "\r\n") + "\x1A", false},
      {"a 2001st line is cut", numbered(2001, "\n"), true},
      {"2500 lines", numbered(2500, "\r\n"), true},
      {"a long line split across the end", numbered(1999, "\r\n") + Counting(200), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Loaded loaded = Load(c.bytes);
    // ASSERT rather than EXPECT, because the checks after it index into the list.
    ASSERT_EQ(loaded.lines.size(), 2000u);
    EXPECT_EQ(loaded.cut, c.cut);
    EXPECT_EQ(loaded.lines[0], "line 1");
    EXPECT_EQ(loaded.lines[1998], "line 1999");
  }
}

// Bytes this process has read so far, as the kernel counts them.
long long BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string field;
  long long value = -1;
  // Each line of /proc/self/io reads "name: number". When the file cannot be opened, the loop
  // never runs and -1 comes back.
  while (io >> field >> value)
    if (field == "rchar:") return value;
  return -1;
}

// A huge document: the loader stops reading once the table is full.
TEST(DocLoader, AHugeDocumentIsReadOnlyAsFarAsItIsShown) {
  // A short line fills the table by line count. The endless line fills it with 76-character
  // pieces, so both ways of reaching 2000 lines are checked.
  for (const char* unit : {"a line\r\n", "endless line without an end "}) {
    SCOPED_TRACE(unit);
    TempDir dir;
    {
      std::string block;
      while (block.size() < (1 << 16)) block += unit;
      std::ofstream out("QL.DOC", std::ios::binary);
      for (int k = 0; k < 1024; ++k) out << block;  // 64 MiB
    }
    Loaded loaded;
    g_loaded = &loaded;
    pc::HeadlessBackend backend;
    const long long before = BytesReadSoFar();
    EXPECT_EQ(pc::RunProgram(backend, LoadProgram), 0);
    const long long read = BytesReadSoFar() - before;
    g_loaded = nullptr;
    EXPECT_EQ(loaded.lines.size(), 2000u);
    EXPECT_TRUE(loaded.cut);
    // Without /proc there is no counter, so only the line count and the cut are checked. With it,
    // the run must read under 1 MiB of the 64 MiB. The table needs at most 2000 × 76 = 152000
    // characters.
    if (before >= 0) {
      EXPECT_LT(read, 1LL << 20);
    }
  }
}

// A pipe under the document's name is no document, whether or not anyone
// writes into it: it is refused at once (DOS error 5) and nothing is read,
// where a read would wait for ever or take in whatever comes.
TEST(DocLoader, APipeIsRefusedAtOnce) {
  for (bool writer_waiting : {false, true}) {
    SCOPED_TRACE(writer_waiting ? "a writer holds it open" : "no writer");
    TempDir dir;
    ASSERT_EQ(mkfifo("QL.DOC", 0600), 0);
    // On Linux, opening a FIFO for both reading and writing does not wait for another end. The
    // test can therefore be the writer itself without blocking.
    const int writer = writer_waiting ? open("QL.DOC", O_RDWR | O_NONBLOCK) : -1;
    if (writer >= 0) {
      // With a line waiting in the pipe, a loader that read the pipe would get text. Empty lines
      // after the run show that it never read.
      ASSERT_EQ(write(writer, "line\r\n", 6), 6);
    }
    Loaded loaded;
    g_loaded = &loaded;
    pc::HeadlessBackend backend;
    // The program stops before LoadProgram reaches its copy loop, so the list stays empty.
    EXPECT_EQ(pc::RunProgram(backend, LoadProgram), 5);
    g_loaded = nullptr;
    EXPECT_TRUE(loaded.lines.empty());
    if (writer >= 0) close(writer);
  }
}

// A document is UTF-8 only when all of it is well-formed UTF-8 and every
// character in it can be shown; otherwise every byte is a PC character.
TEST(DocLoader, TheCharacterSetIsGuessedFromTheWholeDocument) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // The first case's bytes are well-formed UTF-8, but they are kept as PC characters, because the
  // characters they would decode to cannot be shown.
  const std::vector<Case> cases = {
      {"PC box drawing that happens to be well-formed UTF-8", "Corner \xC8\xBB and bar \xC4\xBF\r\n",
       {"Corner \xC8\xBB and bar \xC4\xBF"}},
      {"letters and box drawing in UTF-8", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x94\x80\xE2\x94\x82 caf\xC3\xA9\n",
       {"Gr\x94\xE1" "e \xC4\xB3 caf\x82"}},
      {"typographic quotes, dashes, ellipsis and no-break space have stand-ins",
       "\xE2\x80\x9C" "Caf\xC3\xA9\xE2\x80\x9D \xE2\x80\x94 it\xE2\x80\x99s \xE2\x80\x98" "na\xC3\xAFve\xE2\x80\x99 "
       "1\xE2\x80\x93" "2\xC2\xA0" "kg\xE2\x80\xA6",
       {"\"Caf\x82\" - it's 'na\x8Bve' 1-2\xFFkg..."}},
      {"a character that cannot be shown: all of it is PC characters", "caf\xC3\xA9 \xE4\xB8\xAD 5",
       {"caf\xC3\xA9 \xE4\xB8\xAD 5"}},
      {"a character with a stand-in can be shown", "caf\xC3\xA9 \xE2\x82\xAC 5 \xC2\xA9", {"caf\x82 EUR 5 (C)"}},
      {"a four-byte character cannot be shown", "\xF0\x9F\x98\x80!", {"\xF0\x9F\x98\x80!"}},
      {"a byte order mark at the start is not text", "\xEF\xBB\xBFhello", {"hello"}},
      {"characters, not bytes, fill a line", Repeat('x', 75) + "\xC3\xA9\xC3\xA9" "end",
       {Repeat('x', 75) + "\x82", "\x82" "end"}},
      {"a stand-in may be split between two lines", Repeat('x', 75) + "\xE2\x80\xA6", {Repeat('x', 75) + ".", ".."}},
      {"the PC set when a byte is not UTF-8", "\xDA\xC4\xC4\xBF\r\n\xB3 x \xB3",
       {"\xDA\xC4\xC4\xBF", "\xB3 x \xB3"}},
      {"valid UTF-8 first, then a byte that is not: all of it is PC characters",
       "caf\xC3\xA9\r\n" + Repeat('y', 100) + "\r\n\x82t\xE9", {"caf\xC3\xA9", Repeat('y', 76), Repeat('y', 24), "\x82t\xE9"}},
      {"a cut-off sequence at the end is not UTF-8", "caf\xC3", {"caf\xC3"}},
      {"an overlong form is not UTF-8", "\xC0\xAF", {"\xC0\xAF"}},
      {"a surrogate is not UTF-8", "\xED\xA0\x80", {"\xED\xA0\x80"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Load(c.bytes).lines, c.lines);
  }
  // A character that cannot be shown deep in the file, where a new block of
  // the file begins with it, still makes all of it PC characters.
  std::vector<std::string> expected = Pieces("caf\xC3\xA9" + Repeat('a', 16378));
  expected.emplace_back("\xEF\xBB\xBFx");
  EXPECT_EQ(Load("caf\xC3\xA9" + Repeat('a', 16378) + "\n\xEF\xBB\xBFx").lines, expected);
  // A character split between two pieces of a long line is one character.
  std::string long_line = Repeat('z', 4095) + "\xC3\xA9";
  std::string shown = Repeat('z', 4095) + "\x82";
  EXPECT_EQ(Load(long_line).lines, Pieces(shown));
}

// A PC-set document that turns out late not to be UTF-8 is read again from
// the start: the lines read the first time are given back, not kept twice.
TEST(DocLoader, ReadingAgainStartsTheTableAfresh) {
  std::string text;
  // 1500 lines of well-formed UTF-8 come first. The lone \xB0 after them is not UTF-8, so
  // everything is taken again as PC characters. Keeping the first pass's lines would give more
  // than 1501 entries.
  for (int k = 1; k <= 1500; ++k) text += "caf\xC3\xA9 " + std::to_string(k) + "\r\n";
  text += "\xB0\r\n";
  const Loaded loaded = Load(text);
  ASSERT_EQ(loaded.lines.size(), 1501u);
  EXPECT_EQ(loaded.lines[0], "caf\xC3\xA9 1");
  EXPECT_EQ(loaded.lines[1500], "\xB0");
}

// The lambda below captures nothing, so it reads the case's operation from here.
pc::dos::FaultOp g_fault = pc::dos::FaultOp::kOpen;

// EACCES on the chosen operation comes back as exit code 5. A failed open or close stops the
// program inside the loader, before any line is copied out.
TEST(DocLoader, FailuresOfTheFile) {
  struct Case {
    const char* what;
    pc::dos::FaultOp op;
    int exit_code;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a file that cannot be opened stops the program", pc::dos::FaultOp::kOpen, 5, {}},
      {"a line that cannot be read is left out", pc::dos::FaultOp::kRead, 0, {"two", "three"}},
      {"a file that cannot be closed stops the program", pc::dos::FaultOp::kClose, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile("QL.DOC", "one\r\ntwo\r\nthree");
    Loaded loaded;
    g_loaded = &loaded;
    g_fault = c.op;
    pc::HeadlessBackend backend;
    EXPECT_EQ(pc::RunProgram(backend,
                             [] {
                               // The fault is armed inside the run, before the loader starts.
                               pc::dos::InjectFault(g_fault, 1, EACCES);
                               LoadProgram();
                             }),
              c.exit_code);
    g_loaded = nullptr;
    EXPECT_EQ(loaded.lines, c.lines);
  }
}

// --- the program as the user sees it ---

constexpr char kShellPrompt[] = "C:\\QL>";

// The program, started over a screen that shows a prompt on its first row.
void DocOverShell() {
  for (int k = 0; kShellPrompt[k] != 0; ++k) {
    pc::PokeByte(pc::kColorSegment, static_cast<std::uint16_t>(2 * k), static_cast<std::uint8_t>(kShellPrompt[k]));
    pc::PokeByte(pc::kColorSegment, static_cast<std::uint16_t>(2 * k + 1), 0x07);
  }
  docview::DocProgram();
}

// Turns bytes into the glyphs the headless screen reports, with NUL and space both shown as a
// blank. The expected rows can then be written from raw PC bytes.
std::string Glyphs(const std::string& bytes) {
  std::string out;
  for (char c : bytes) out += c == 0 || c == ' ' ? " " : pc::Cp437Utf8(static_cast<std::uint8_t>(c));
  return out;
}

std::string Numbered(int n) {
  std::string text;
  for (int k = 1; k <= n; ++k) text += "Line " + std::to_string(k) + "\r\n";
  return text;
}

// Interior row r (from 1) shows this text from column 3, blanks after it.
void ExpectRow(const pc::HeadlessBackend& screen, int r, const std::string& text) {
  const std::string shown = screen.Cells(r + 1, 3, 78);
  EXPECT_EQ(shown.substr(0, text.size()), text) << "interior row " << r;
  EXPECT_EQ(shown.find_first_not_of(' ', text.size()), std::string::npos) << "interior row " << r << ": " << shown;
}

TEST(DocViewer, ShowsTheDocumentInAFullScreenWindow) {
  TempDir dir;
  WriteFile("QL.DOC", Numbered(30));
  pc::HeadlessBackend backend;
  backend.Key(kEnd);  // the script then runs dry while the viewer waits
  // Once its keys run out, the backend throws, and the screen stays as the viewer left it while it
  // waited.
  EXPECT_THROW(pc::RunProgram(backend, DocOverShell), pc::HeadlessInputExhausted);
  EXPECT_EQ(backend.Cells(1, 1, 24), "  Quorlan Documentation ");
  // The help line is 56 characters, centred with 12 blanks on each side to fill 80 columns.
  EXPECT_EQ(backend.Cells(25, 13, 68), "Direction Keys to Change Location - Esc or Return to End");
  EXPECT_EQ(backend.Cells(25, 1, 12), std::string(12, ' '));
  for (int column : {1, 3, 40, 80}) EXPECT_EQ(backend.AttrAt(1, column), 0x1F);
  for (int column : {1, 13, 80}) EXPECT_EQ(backend.AttrAt(25, column), 0x1F);
  EXPECT_EQ(backend.AttrAt(12, 1), 0x1F);
  EXPECT_EQ(backend.AttrAt(12, 80), 0x1F);
  // End shows lines 8-30, the bar (black on light grey) on line 30.
  for (int r = 1; r <= 23; ++r) ExpectRow(backend, r, "Line " + std::to_string(r + 7));
  for (int column = 2; column <= 79; ++column) EXPECT_EQ(backend.AttrAt(24, column), 0x70);
  // The line just above the bar keeps the normal text colour.
  EXPECT_EQ(backend.AttrAt(23, 2), 0x0F);
  EXPECT_FALSE(backend.Cursor().visible);
}

TEST(DocViewer, EscAndEnterGiveTheScreenBack) {
  // 'q' gives the screen back just as Esc and Enter do.
  for (std::uint16_t end : {kEsc, kEnter, std::uint16_t{'q'}}) {
    TempDir dir;
    WriteFile("QL.DOC", Numbered(30));
    pc::HeadlessBackend backend;
    backend.Keys({kPgDn, kDown, end});
    EXPECT_EQ(pc::RunProgram(backend, DocOverShell), 0);
    // The prompt written before the start is on row 1 again, and the rest is blank. The viewer
    // restores the screen it covered.
    EXPECT_EQ(backend.Row(1), kShellPrompt + std::string(80 - 6, ' '));
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(backend.Row(row), std::string(80, ' '));
    EXPECT_TRUE(backend.Cursor().visible);
  }
}

TEST(DocViewer, ReleasesEveryLineAtOnce) {
  TempDir dir;
  WriteFile("QL.DOC", Numbered(300));
  pc::HeadlessBackend backend;
  backend.Key(kEsc);
  // The lambda captures nothing, so both marks are static and can be compared after the run.
  static pc::HeapMark before, after;
  EXPECT_EQ(pc::RunProgram(backend,
                           [] {
                             before = pc::MarkHeap();
                             docview::DocProgram();
                             after = pc::MarkHeap();
                           }),
            0);
  // The count is still 300 after the viewer returns, yet the heap is back at its mark. The lines
  // were released without the count being reset.
  EXPECT_EQ(docview::DocLineCount, 300);
  EXPECT_EQ(after.chunk, before.chunk);
  EXPECT_EQ(after.used, before.used);
}

TEST(DocViewer, AnEmptyDocumentIsOneBlankLineUnderTheBar) {
  for (const char* bytes : {"", "\x1A"}) {
    TempDir dir;
    WriteFile("QL.DOC", bytes);
    pc::HeadlessBackend backend;
    // With no keys at all, the screen is taken as the viewer first draws it.
    EXPECT_THROW(pc::RunProgram(backend, docview::DocProgram), pc::HeadlessInputExhausted);
    // An empty file still gives one line: the bar lies on interior row 1, and the row under it is
    // plain text.
    for (int column = 2; column <= 79; ++column) EXPECT_EQ(backend.AttrAt(2, column), 0x70);
    EXPECT_EQ(backend.AttrAt(3, 2), 0x0F);
    for (int r = 1; r <= 23; ++r) ExpectRow(backend, r, "");
  }
}

TEST(DocViewer, ALongDocumentSaysItWasCut) {
  TempDir dir;
  WriteFile("QL.DOC", Numbered(2500));
  pc::HeadlessBackend backend;
  backend.Key(kEnd);
  EXPECT_THROW(pc::RunProgram(backend, docview::DocProgram), pc::HeadlessInputExhausted);
  // The notice takes 35 columns on the right of the top frame, then two blanks.
  EXPECT_EQ(backend.Cells(1, 44, 80), "Only the First 2000 Lines Are Shown  ");
  EXPECT_EQ(backend.Cells(1, 3, 23), "Quorlan Documentation");
  ExpectRow(backend, 1, "Line 1978");
  ExpectRow(backend, 23, "Line 2000");
}

// Control bytes and escape sequences reach the screen as cells. A tab shows as its glyph rather
// than as spaces, and no sequence acts on the terminal.
TEST(DocViewer, EveryByteIsShownAsItsGlyph) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> rows;  // the glyphs of interior rows 1..n
  };
  const std::vector<Case> cases = {
      {"tabs and control characters", "\tTab\x01\x02\x03\x07\x08\x0C\x7F\r\n",
       {Glyphs("\tTab\x01\x02\x03\x07\x08\x0C\x7F")}},
      {"terminal escape sequences",
       "\x1B]0;TITLE\x07\r\n\x1B[2J\x1B[H\x1B[?1049l\r\n\x1B[31;1;5mRED\x1B[0m\r\n\x1B" "c\x1BP+q\x1B\\\r\n\x9B" "31m\r\n",
       {Glyphs("\x1B]0;TITLE\x07"), Glyphs("\x1B[2J\x1B[H\x1B[?1049l"), Glyphs("\x1B[31;1;5mRED\x1B[0m"),
        Glyphs("\x1B" "c\x1BP+q\x1B\\"), Glyphs("\x9B" "31m")}},
      {"UTF-8 text", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 \xE2\x80\x9C" "caf\xC3\xA9\xE2\x80\x9D 5\r\n",
       {"Größe ┌─┐ \"café\" 5"}},
      {"PC text that is also well-formed UTF-8", "Corner \xC8\xBB and bar \xC4\xBF\r\n", {"Corner ╚╗ and bar ─┐"}},
      {"PC characters", "\xC9\xCD\xBB \x9C\x9D \xB0\xB1\xB2\xDB\r\n", {"╔═╗ £¥ ░▒▓█"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile("QL.DOC", c.bytes);
    pc::HeadlessBackend backend;  // no keys: the screen stays as the viewer waits
    EXPECT_THROW(pc::RunProgram(backend, docview::DocProgram), pc::HeadlessInputExhausted);
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
      // Interior row r + 1 is screen row r + 2. Only the start of each row is compared, since the
      // rest is blank.
      const std::string shown = backend.Cells(static_cast<int>(r) + 2, 3, 78);
      EXPECT_EQ(shown.substr(0, c.rows[r].size()), c.rows[r]) << "interior row " << r + 1;
    }
  }
}

TEST(DocViewer, AMissingDocumentIsANoticeForThreeSeconds) {
  // A name that leads nowhere is as good as none.
  enum Kind { kNone, kDirectory, kDanglingLink, kLinkLoop };
  for (Kind kind : {kNone, kDirectory, kDanglingLink, kLinkLoop}) {
    SCOPED_TRACE(kind);
    TempDir dir;
    // A directory, a link to nothing and a link to itself all count as no document.
    if (kind == kDirectory) std::filesystem::create_directory("QL.DOC");
    if (kind == kDanglingLink) std::filesystem::create_symlink("gone.doc", "QL.DOC");
    if (kind == kLinkLoop) std::filesystem::create_symlink("QL.DOC", "QL.DOC");
    pc::HeadlessBackend backend;
    backend.RecordFrames(true);
    EXPECT_EQ(pc::RunProgram(backend, DocOverShell), 0);
    // The notice waits on the headless clock for 3000 ms, with less than 100 ms allowed on top.
    EXPECT_GE(backend.Clock(), 3000u);
    EXPECT_LT(backend.Clock(), 3100u);
    bool seen = false;
    for (const std::string& frame : backend.Frames()) {
      if (frame.find("Documentation File Not Found") == std::string::npos) continue;
      seen = true;
      // Rows 10-12, columns 20-59: the double frame around the notice, its
      // text in columns 26-54.
      const std::string blank19(19, ' ');
      std::string bar;
      for (int k = 0; k < 38; ++k) bar += "═";
      // 19 blanks, a corner in column 20, 38 bars, a corner in column 59, then 21 blanks make the
      // 80 columns of the row.
      EXPECT_NE(frame.find("\n" + blank19 + "╔" + bar + "╗" + std::string(21, ' ') + "\n"), std::string::npos);
      EXPECT_NE(frame.find("\n" + blank19 + "║     Documentation File Not Found     ║" + std::string(21, ' ') + "\n"),
                std::string::npos);
      EXPECT_NE(frame.find("\n" + blank19 + "╚" + bar + "╝" + std::string(21, ' ') + "\n"), std::string::npos);
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(backend.Row(1), kShellPrompt + std::string(80 - 6, ' '));
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(backend.Row(row), std::string(80, ' '));
    // No keys were given and none were waited for. The notice ends on the clock, so RunProgram
    // returns instead of throwing.
    EXPECT_TRUE(backend.ScriptEmpty());
  }
}

// The guide that ships beside the programs: PC characters, CR LF, every line
// within the window, and shown with its box drawing.
TEST(DocViewer, TheShippedGuide) {
  // QL_SOURCE_DIR comes from the build and points at the source tree.
  std::ifstream in(QL_SOURCE_DIR "/docs/QL.DOC", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1000u);
  int lines = 0;
  // Every line, the last one included, must end in CR LF and hold at most 76 characters with no
  // tab. The loader then shows it unsplit and unchanged.
  for (std::size_t at = 0; at < bytes.size(); ++lines) {
    const std::size_t end = bytes.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "line " << lines + 1 << " has no CR LF";
    const std::string line = bytes.substr(at, end - at);
    EXPECT_LE(line.size(), 76u) << "line " << lines + 1;
    EXPECT_EQ(line.find_first_of("\r\n\t"), std::string::npos) << "line " << lines + 1;
    at = end + 2;
  }
  EXPECT_GT(lines, 150);

  TempDir dir;
  WriteFile("QL.DOC", bytes);
  pc::HeadlessBackend backend;
  EXPECT_THROW(pc::RunProgram(backend, docview::DocProgram), pc::HeadlessInputExhausted);
  // A box from column 3 to column 78 spans all 76 text columns.
  EXPECT_EQ(backend.Cells(2, 3, 6), "┌───");
  EXPECT_EQ(backend.Cells(2, 78, 78), "┐");
  EXPECT_NE(backend.Row(3).find("QUORLAN 3.10 COMPANION PROGRAMS"), std::string::npos);
  EXPECT_EQ(backend.Cells(3, 3, 3), "│");
}

// --- finding text ---

constexpr std::uint16_t kCtrlF = 6;
constexpr char kHelpLine[] = "Direction Keys to Change Location - Esc or Return to End";

// The bar as the viewer leaves it while it waits: the number of the line it
// is on (its text "Line n ..."), the top line, and the bottom frame row.
struct View {
  // The line number under the bar, or 0 when that row does not start with "Line".
  int bar = 0;
  int top = 0;
  std::string bottom;
};

// Parses "Line n" from the text columns, giving 0 when the row does not start that way.
int LineNumberOn(const pc::HeadlessBackend& screen, int row) {
  int k = 0;
  return std::sscanf(screen.Cells(row, 3, 78).c_str(), "Line %d", &k) == 1 ? k : 0;
}

View ViewAfter(const std::string& document, const std::vector<std::uint16_t>& keys) {
  TempDir dir;
  WriteFile("QL.DOC", document);
  pc::HeadlessBackend backend;
  for (std::uint16_t k : keys) backend.Key(k);
  EXPECT_THROW(pc::RunProgram(backend, docview::DocProgram), pc::HeadlessInputExhausted);
  View view;
  view.top = LineNumberOn(backend, 2);
  for (int row = 2; row <= 24; ++row)
    if (backend.AttrAt(row, 2) == 0x70) view.bar = LineNumberOn(backend, row);
  view.bottom = backend.Row(25);
  return view;
}

std::vector<std::uint16_t> Typed(const std::string& text) {
  std::vector<std::uint16_t> keys;
  // The cast goes through an unsigned byte, so a PC character above 127 gives a key code from 128
  // to 255 instead of a negative one.
  for (char c : text) keys.push_back(static_cast<std::uint8_t>(c));
  return keys;
}

// Joins two key lists so a case can be written as one sum.
std::vector<std::uint16_t> operator+(std::vector<std::uint16_t> a, const std::vector<std::uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Lines 5, 40 and 90 of 100 hold the word.
std::string TargetDocument() {
  std::string text;
  for (int k = 1; k <= 100; ++k)
    text += "Line " + std::to_string(k) + (k == 5 || k == 40 || k == 90 ? " holds the Target word" : "") + "\r\n";
  return text;
}

// 12 blanks, the 56-character help line and 12 blanks make the 80 columns of the bottom row.
std::string BottomCaption() { return std::string(12, ' ') + kHelpLine + std::string(12, ' '); }
// Two blanks, then the text, padded to 80 columns. The text must be at most 78 characters.
std::string BottomMessage(const std::string& text) { return "  " + text + std::string(78 - text.size(), ' '); }

TEST(DocFind, FindsForwardAndBackAndGoesRoundOnce) {
  const std::vector<std::uint16_t> find = Typed("/target") + std::vector<std::uint16_t>{kEnter};
  const std::uint16_t n = 'n', N = 'N';
  struct Case {
    const char* what;
    std::vector<std::uint16_t> keys;
    View view;
  };
  const std::string top_message = BottomMessage("Search Went On From the Top");
  const std::string end_message = BottomMessage("Search Went On From the End");
  const std::vector<Case> cases = {
      {"on the first page only the bar moves", find, {5, 1, BottomCaption()}},
      {"n: the page the line is on, as PgDn pages", find + std::vector<std::uint16_t>{n}, {40, 24, BottomCaption()}},
      {"F3 is n", find + std::vector<std::uint16_t>{kF3, kF3}, {90, 70, BottomCaption()}},
      {"past the end it goes on from the top, and says so", find + std::vector<std::uint16_t>{n, n, n},
       {5, 1, top_message}},
      {"N goes back, past the start to the end", find + std::vector<std::uint16_t>{N}, {90, 70, end_message}},
      {"N from a later line", find + std::vector<std::uint16_t>{n, n, N}, {40, 24, BottomCaption()}},
      {"the search starts after the bar", std::vector<std::uint16_t>{kPgDn, kPgDn} + find, {90, 70, BottomCaption()}},
      {"Ctrl-F is /", std::vector<std::uint16_t>{kCtrlF} + Typed("target") + std::vector<std::uint16_t>{kEnter},
       {5, 1, BottomCaption()}},
      {"case does not count", Typed("/TaRgEt") + std::vector<std::uint16_t>{kEnter}, {5, 1, BottomCaption()}},
      {"n before any search asks for the text", std::vector<std::uint16_t>{n} + Typed("target") +
       std::vector<std::uint16_t>{kEnter}, {5, 1, BottomCaption()}},
      {"Enter on an empty field finds the last text again", find + std::vector<std::uint16_t>{'/', kEnter},
       {40, 24, BottomCaption()}},
      {"Esc cancels: nothing moves", Typed("/target") + std::vector<std::uint16_t>{kEsc}, {1, 1, BottomCaption()}},
      {"not found: the bar stays, and the row says so", Typed("/nowhere") + std::vector<std::uint16_t>{kEnter},
       {1, 1, BottomMessage("Not Found: nowhere")}},
      {"the next key puts the caption back and acts as always",
       Typed("/nowhere") + std::vector<std::uint16_t>{kEnter, kDown}, {24, 2, BottomCaption()}},
      {"the only line that holds it is the bar's own: found after going round",
       std::vector<std::uint16_t>{kDown, kDown, kDown, kDown} + Typed("/line 27") + std::vector<std::uint16_t>{kEnter},
       {27, 5, top_message}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const View view = ViewAfter(TargetDocument(), c.keys);
    EXPECT_EQ(view.bar, c.view.bar);
    EXPECT_EQ(view.top, c.view.top);
    EXPECT_EQ(view.bottom, c.view.bottom);
  }
}

TEST(DocFind, CaseRules) {
  struct Case {
    std::string line, text;
    bool found;
  };
  // Only letters fold, pairing the PC set's small and capital forms, Greek included. An accent, a
  // different symbol or a Greek letter against a Latin one never matches.
  const std::vector<Case> cases = {
      {"QUORLAN", "quorlan", true},
      {"caf\x82", "CAF\x90", true},                   // é É
      {"\x80\x81\x84\x86\x91\x94\xA4", "\x87\x9A\x8E\x8F\x92\x99\xA5", true},  // Çüäåæöñ, ÇÜÄÅÆÖÑ
      {"\xE4\xE8", "\xE5\xED", true},                 // Σ Φ, σ φ
      {"e", "\x82", false},                           // e is not é
      {"\xE1", "ss", false},                          // ß has no capital
      {"[x]", "{X}", false},                          // only letters fold
      {"\xE0", "A", false},                           // α is no Latin letter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " / " + c.text);
    TempDir dir;
    WriteFile("QL.DOC", "first\r\n" + c.line + "\r\n");
    // Static, because the lambda captures nothing. The case and the result cross the run through
    // these.
    static const Case* current = nullptr;
    static docview::Found found;
    current = &c;
    pc::HeadlessBackend backend;
    EXPECT_EQ(pc::RunProgram(backend,
                             [] {
                               const pc::HeapMark mark = pc::MarkHeap();
                               docview::ReadDocFile("QL.DOC", false, mark);
                               found = docview::FindInDoc(current->text, 1, false);
                               pc::ReleaseHeap(mark);
                             }),
              0);
    EXPECT_EQ(found.line, c.found ? 2 : 0);
  }
}

// The found text is marked on the bar's line in its own colours, also where
// the line of the file was split at 76 characters.
TEST(DocFind, TheTextFoundIsMarkedOnTheBar) {
  // 73 a's put "needle" at characters 74–79. The split at 76 leaves "nee" at screen columns 76–78
  // and "dle" at columns 3–5 of the next line.
  const std::string split_line = Repeat('a', 73) + "needle" + Repeat('b', 21);  // "nee" | "dle"
  const std::string split_document = "start\r\n" + split_line + "\r\n";
  const std::vector<std::uint16_t> find = Typed("/needle") + std::vector<std::uint16_t>{kEnter};
  struct Case {
    const char* what;
    std::string document;
    std::vector<std::uint16_t> keys;
    int row;       // the bar's screen row
    int from, to;  // the marked columns
  };
  const std::vector<Case> cases = {
      {"the start of a text cut by the split", split_document, find, 3, 76, 78},
      {"its end, on the next line", split_document, find + std::vector<std::uint16_t>{kDown}, 4, 3, 5},
      {"every place the line holds it", "start\r\nLine 2 needle NEEDLE\r\n", find, 3, 10, 15},
      {"no mark on a line without it", "start\r\nLine 2 needle\r\n", find + std::vector<std::uint16_t>{kUp}, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile("QL.DOC", c.document);
    pc::HeadlessBackend backend;
    for (std::uint16_t k : c.keys) backend.Key(k);
    EXPECT_THROW(pc::RunProgram(backend, docview::DocProgram), pc::HeadlessInputExhausted);
    for (int column = 2; column <= 79; ++column) {
      // The second range applies only to the case whose first range starts at column 10, which
      // holds two matches.
      const bool marked = (column >= c.from && column <= c.to) || (c.from == 10 && column >= 17 && column <= 22);
      const int expected = marked ? 0x0E : 0x70;
      EXPECT_EQ(backend.AttrAt(c.row, column), expected) << "column " << column;
    }
  }
}

TEST(DocFind, ThePromptCoversTheCaptionAndPutsItBack) {
  TempDir dir;
  WriteFile("QL.DOC", TargetDocument());
  pc::HeadlessBackend before;
  EXPECT_THROW(pc::RunProgram(before, docview::DocProgram), pc::HeadlessInputExhausted);

  pc::HeadlessBackend prompt;
  // No Enter follows, so the prompt is still open when the keys run out.
  prompt.Type("/ab");
  EXPECT_THROW(pc::RunProgram(prompt, docview::DocProgram), pc::HeadlessInputExhausted);
  // "  Find: ab", 39 blanks and "Enter to Find - Esc to Cancel  " give 10 + 39 + 31 = 80 columns.
  EXPECT_EQ(prompt.Row(25), "  Find: ab" + std::string(39, ' ') + "Enter to Find - Esc to Cancel  ");
  for (int column : {1, 3, 50, 80}) EXPECT_EQ(prompt.AttrAt(25, column), 0x1F);
  for (int column : {9, 30, 48}) EXPECT_EQ(prompt.AttrAt(25, column), 0x70);
  EXPECT_TRUE(prompt.Cursor().visible);
  EXPECT_EQ(prompt.Cursor().row, 24);  // from 0: behind "ab"
  // The field text sits in columns 9–10 counted from 1, so the cursor waits in column 11, which is
  // 10 counted from 0.
  EXPECT_EQ(prompt.Cursor().column, 10);
  EXPECT_EQ(prompt.AttrAt(2, 40), 0x70);  // the bar stays while the prompt is open

  for (std::uint16_t end : {kEsc, kEnter}) {
    SCOPED_TRACE(end == kEsc ? "Esc" : "Enter");
    pc::HeadlessBackend after;
    // Type returns the backend, so the calls chain. "ab" is not in the document, so Enter gives
    // the not-found message, and Down has to clear it as well.
    after.Type("/ab").Key(end).Key(kDown);
    EXPECT_THROW(pc::RunProgram(after, docview::DocProgram), pc::HeadlessInputExhausted);
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(after.CharAt(25, column), before.CharAt(25, column)) << "column " << column;
      EXPECT_EQ(after.AttrAt(25, column), before.AttrAt(25, column)) << "column " << column;
    }
    EXPECT_FALSE(after.Cursor().visible);
    // The list still writes in its own window: Down went on as always.
    EXPECT_EQ(after.Cells(2, 1, 12), "  Line 2    ");
    EXPECT_EQ(after.AttrAt(24, 40), 0x70);
  }
}

// --- a document named on the command line ---

struct NamedRun {
  // The whole top row, so the name and the padding after it can both be checked.
  std::string caption;
  // Columns 3–12 of the first two interior rows.
  std::vector<std::string> rows;
};

NamedRun ViewNamed(const std::string& name) {
  // The name is shared by the whole program, so it is cleared after the run for the tests that
  // read QL.DOC.
  docview::DocFileName = name;
  pc::HeadlessBackend backend;
  EXPECT_THROW(pc::RunProgram(backend, docview::DocProgram), pc::HeadlessInputExhausted);
  docview::DocFileName.clear();
  NamedRun run;
  run.caption = backend.Row(1);
  for (int row = 2; row <= 3; ++row) run.rows.push_back(backend.Cells(row, 3, 12));
  return run;
}

TEST(DocNamed, ShowsTheFileWithItsNameOnTheFrame) {
  TempDir dir;
  // QL.DOC holds other text, so showing it instead of the named file fails the row checks.
  WriteFile("QL.DOC", "not this one\r\n");
  const std::string deep = "My Docs/" + Repeat('d', 60);
  std::filesystem::create_directories(deep);
  const std::string base = std::filesystem::current_path().string();
  struct Case {
    const char* what;
    std::string name;   // as the user typed it
    std::string shown;  // on the frame after "Quorlan Documentation - "
  };
  const std::vector<Case> cases = {
      {"a relative name with a space", "My Docs/guide.txt", "My Docs/guide.txt"},
      {"a name that is no DOS name", "My Docs/a\\b:c.doc", "My Docs/a\\b:c.doc"},
      {"a name in UTF-8", "My Docs/\xC3\x9C" "bersicht \xE4\xB8\xAD \xE2\x82\xAC.txt", "My Docs/Übersicht ? EUR.txt"},
      {"an absolute name too long for the frame", base + "/" + deep + "/guide.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(c.name, "Line 1\r\nLine 2\r\n");
    const NamedRun run = ViewNamed(c.name);
    EXPECT_EQ(run.rows[0], "Line 1    ");
    EXPECT_EQ(run.rows[1], "Line 2    ");
    const std::string prefix = "  Quorlan Documentation - ";
    ASSERT_EQ(run.caption.substr(0, prefix.size()), prefix);
    std::string shown = run.caption.substr(prefix.size());
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    if (!c.shown.empty()) {
      EXPECT_EQ(shown, c.shown);
    } else {
      // Too long for the frame: its end, after "...", up to column 78.
      const std::string full = c.name;
      EXPECT_EQ(shown.substr(0, 3), "...");
      // The text after "..." must be the tail of the full name.
      EXPECT_EQ(full.substr(full.size() - (shown.size() - 3)), shown.substr(3));
      EXPECT_EQ(run.caption.size(), 80u);
      // The name ends in column 78, and two blanks fill columns 79 and 80.
      EXPECT_EQ(run.caption.substr(77), shown.substr(shown.size() - 1) + "  ");
    }
  }
}

TEST(DocNamed, WhatKeepsAFileFromBeingRead) {
  TempDir dir;
  WriteFile("doc.txt", "x");
  std::filesystem::create_directory("folder");
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  struct Case {
    const char* name;
    std::string problem;
  };
  for (const Case& c : std::vector<Case>{
           {"doc.txt", ""},
           {"missing.txt", "No such file or directory"},
           {"missing/doc.txt", "No such file or directory"},
           {"doc.txt/x", "Not a directory"},
           {"folder", "Is a directory"},
           {"fifo", "not a regular file"},  // and no wait for a writer
           {"/dev/null", "not a regular file"},
           {"", "No such file or directory"},
       }) {
    // An empty result means the file can be read. Otherwise the result is the system's text for
    // the error, or "not a regular file" for a pipe or a device. An empty name counts as no such
    // file.
    EXPECT_EQ(pc::HostFileProblem(c.name), c.problem) << c.name;
  }
}

}  // namespace
