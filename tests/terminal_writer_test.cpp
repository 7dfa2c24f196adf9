// The terminal writer: what it sends, replayed into a model terminal and
// into libvterm (a terminal emulator written elsewhere), shows exactly the
// wanted cells after every update, for the terminal types the programs
// meet; and it sends little (scrolls, short cursor moves, one rendition
// change at a time).
#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <clocale>
#include <memory>
#include <random>
#include <regex>
#include <string>

#include "tests/vt_screen.h"
#include "pc/cp437.h"
#include "pc/terminal/writer.h"
#include "pc/utf8.h"
#include "tests/screen_support.h"

namespace {

using vt_model::VtCell;
using vt_model::VtScreen;
using pc::CursorState;
using namespace pc::terminal;

using Cells = std::array<std::uint8_t, pc::kScreenBytes>;
constexpr int kRows = pc::kScreenRows, kColumns = pc::kScreenColumns;

// Glyphs are decided in the locale's terms: a UTF-8 one for these tests.
class Utf8Locale {
 public:
  Utf8Locale() : saved_(std::setlocale(LC_CTYPE, nullptr)) { std::setlocale(LC_CTYPE, "C.UTF-8"); }
  ~Utf8Locale() { std::setlocale(LC_CTYPE, saved_.c_str()); }

 private:
  std::string saved_;
};

// libvterm as a judge: the same questions as the model terminal answers.
class Vterm {
 public:
  Vterm(int rows, int columns) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    callbacks_.settermprop = &Vterm::SetTermProp;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Vterm() { vterm_free(vt_); }
  Vterm(const Vterm&) = delete;
  Vterm& operator=(const Vterm&) = delete;

  void Feed(const std::string& bytes) {
    if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
  }

  VtCell At(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    VtCell out;
    out.ch = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    out.fg = Colour(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
    out.bg = Colour(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
    out.flags = static_cast<std::uint8_t>((cell.attrs.bold ? 1 : 0) | (cell.attrs.underline ? 2 : 0) |
                                          (cell.attrs.blink ? 4 : 0) | (cell.attrs.reverse ? 8 : 0));
    return out;
  }
  bool CursorVisible() const { return cursor_visible_; }
  int CursorRow() const { return Cursor().row; }
  int CursorColumn() const { return Cursor().col; }

 private:
  static int Colour(const VTermColor& colour, bool is_default) {
    if (is_default) return -1;
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -2;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Vterm*>(user)->cursor_visible_ = value->boolean != 0;
    return 1;
  }

  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  bool cursor_visible_ = true;
};

// Whether libvterm understands what the terminal type sends. It is an
// xterm-like terminal: it has no PC font (the ansi and linux entries draw
// lines with SGR 11), always defers the wrap at the end of a line (the ansi
// entry wraps at once), and its line-drawing set is the VT100's alone (the
// terminals' sets add the block, the board and more, which the writer uses
// where the entry's acsc offers them): it judges where glyphs go as UTF-8.
bool VtermUnderstands(const TermCaps& caps, bool utf8) {
  return utf8 && caps.smacs != "\x1b[11m" && (!caps.am || caps.xenl);
}

// A writer on a model terminal of a given type, and on libvterm where it
// understands the type.
struct Rig {
  TermCaps caps;
  CellPainter painter;
  ScreenWriter writer;
  VtScreen vt;
  std::unique_ptr<Vterm> vterm;
  bool pc_font = false;  // lines are drawn in the PC's own font
  std::string out;

  Rig(const char* term, ColourMode mode, bool utf8, int rows = kRows, int columns = kColumns) : vt(rows, columns) {
    EXPECT_TRUE(LoadCaps(term, -1, caps)) << "no terminfo entry for " << term;
    painter.Prepare(utf8, mode, caps.smacs.empty() ? std::string() : caps.acsc);
    writer.Setup(caps, painter);
    writer.SetSize(rows, columns);
    pc_font = caps.smacs == "\x1b[11m";
    vt.SetWrapAtOnce(caps.am && !caps.xenl);
    vt.SetBackColourErase(caps.bce);
    if (VtermUnderstands(caps, utf8)) vterm = std::make_unique<Vterm>(rows, columns);
    // What the backend sends when it takes the terminal.
    Feed(caps.smcup);
    Feed(caps.enacs);
  }

  void Feed(const std::string& bytes) {
    vt.Feed(bytes);
    if (vterm) vterm->Feed(bytes);
  }

  const std::string& Update(const Cells& cells, const CursorState& cursor) {
    out.clear();
    writer.Update(cells.data(), cursor, out);
    Feed(out);
    return out;
  }
};

char32_t GlyphCodePoint(const char* text, int length) {
  char32_t cp = 0;
  return pc::DecodeUtf8(std::string_view(text, static_cast<std::size_t>(length)), cp) > 0 ? cp : 0;
}

// A blank shows no foreground unless it is underlined or reversed.
VtCell Visible(VtCell cell) {
  if (cell.ch == U' ' && (cell.flags & (2 | 8)) == 0) cell.fg = -1;
  return cell;
}

VtCell Expected(const Rig& rig, std::uint8_t character, std::uint8_t attribute) {
  const Look look = rig.painter.LookOf(character, attribute);
  const Glyph& glyph = rig.painter.GlyphAt(GlyphOf(look));
  const Style style = StyleOf(look);
  VtCell cell;
  if (glyph.line_drawing) {
    cell.ch = rig.pc_font ? pc::Cp437ToUnicode(static_cast<std::uint8_t>(glyph.text[0])) : VtScreen::Graphic(glyph.text[0]);
  } else {
    cell.ch = GlyphCodePoint(glyph.text, glyph.length);
  }
  cell.fg = style.fg;
  cell.bg = style.bg;
  cell.flags = style.flags;  // the same bit order: bold, underline, blink, reverse
  return Visible(cell);
}

// Compares a terminal (the model or libvterm) with the wanted cells and
// cursor; the part of a larger terminal outside the screen must stay blank
// in its own colours.
template <class Screen>
::testing::AssertionResult ScreenShows(const char* judge, const Screen& screen, const Rig& rig, const Cells& cells,
                                       const CursorState& cursor, int rows, int columns) {
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      VtCell want;
      if (r < kRows && c < kColumns) {
        const std::size_t i = static_cast<std::size_t>((r * kColumns + c) * 2);
        want = Expected(rig, cells[i], cells[i + 1]);
      }
      const VtCell got = Visible(screen.At(r, c));
      if (!(got == want)) {
        return ::testing::AssertionFailure()
               << judge << ": cell " << r << "," << c << ": shows U+" << std::hex << static_cast<int>(got.ch) << std::dec
               << " fg " << got.fg << " bg " << got.bg << " flags " << int{got.flags} << ", wanted U+" << std::hex
               << static_cast<int>(want.ch) << std::dec << " fg " << want.fg << " bg " << want.bg << " flags "
               << int{want.flags};
      }
    }
  }
  const bool show = cursor.visible && cursor.row >= 0 && cursor.row < kRows && cursor.column >= 0 &&
                    cursor.column < kColumns;
  if (show && !(screen.CursorVisible() && screen.CursorRow() == cursor.row && screen.CursorColumn() == cursor.column)) {
    return ::testing::AssertionFailure() << judge << ": cursor at " << screen.CursorRow() << ","
                                         << screen.CursorColumn() << (screen.CursorVisible() ? "" : " (hidden)")
                                         << ", wanted at " << cursor.row << "," << cursor.column;
  }
  if (!show && !rig.caps.civis.empty() && screen.CursorVisible()) {
    return ::testing::AssertionFailure() << judge << ": cursor shown, wanted hidden";
  }
  return ::testing::AssertionSuccess();
}

// Both judges agree that the terminal shows what was wanted.
::testing::AssertionResult Shows(const Rig& rig, const Cells& cells, const CursorState& cursor, int rows, int columns) {
  ::testing::AssertionResult model = ScreenShows("model", rig.vt, rig, cells, cursor, rows, columns);
  if (!model || !rig.vterm) return model;
  return ScreenShows("libvterm", *rig.vterm, rig, cells, cursor, rows, columns);
}

void Put(Cells& cells, int row, int column, std::uint8_t character, std::uint8_t attribute) {
  const std::size_t i = static_cast<std::size_t>((row * kColumns + column) * 2);
  cells[i] = character;
  cells[i + 1] = attribute;
}

void Fill(Cells& cells, std::uint8_t character, std::uint8_t attribute) {
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) Put(cells, r, c, character, attribute);
}

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c < 0x20) {
      out += "^" + std::string(1, static_cast<char>(c + 64));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Random screens, and changes of the kinds programs make: a few cells, a
// box, a line of text, a band of rows scrolled, a blank screen.
class Changes {
 public:
  explicit Changes(unsigned seed) : rng_(seed) {}

  int Below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  std::uint8_t Character() {
    static constexpr std::uint8_t kCharacters[] = {' ', ' ', ' ', 'a', 'b', 'X', '7', 0x00, 0xFF, 0xB3, 0xC4, 0xC9,
                                                   0xBB, 0xCD, 0xBA, 0xDB, 0xB1, 0x01, 0x82, 0x10, 0xF8, 0x7F};
    return kCharacters[Below(sizeof kCharacters)];
  }
  std::uint8_t Attribute() {
    static constexpr std::uint8_t kAttributes[] = {0x07, 0x07, 0x0F, 0x1F, 0x1E, 0x70, 0x4E, 0x01,
                                                   0x00, 0x8C, 0x17, 0x09, 0x78, 0x88, 0x3B};
    return kAttributes[Below(sizeof kAttributes)];
  }
  void Text(Cells& cells, int row, int from, int to, std::uint8_t attribute) {
    for (int c = from; c < to; ++c) Put(cells, row, c, Below(4) == 0 ? ' ' : static_cast<std::uint8_t>('a' + Below(26)), attribute);
  }

  void Change(Cells& cells) {
    switch (Below(10)) {
      case 0: {  // a few cells
        for (int k = 1 + Below(8); k > 0; --k) Put(cells, Below(kRows), Below(kColumns), Character(), Attribute());
        break;
      }
      case 1: {  // a box of one cell
        const int top = Below(kRows), left = Below(kColumns);
        const int bottom = top + Below(kRows - top), right = left + Below(kColumns - left);
        const std::uint8_t ch = Below(2) ? ' ' : Character(), attr = Attribute();
        for (int r = top; r <= bottom; ++r)
          for (int c = left; c <= right; ++c) Put(cells, r, c, ch, attr);
        break;
      }
      case 2:
      case 3: {  // a line of text, often to the end of the row
        const int row = Below(kRows), from = Below(kColumns);
        Text(cells, row, from, Below(2) ? kColumns : from + Below(kColumns - from), Attribute());
        break;
      }
      case 4:
      case 5:
      case 6: {  // a band of whole rows moved, the rows that come free new
        const int top = Below(kRows - 1), bottom = top + 1 + Below(kRows - 1 - top);
        const int height = bottom - top + 1;
        int shift = 1 + Below(Below(3) == 0 ? height - 1 : std::min(3, height - 1));
        if (Below(2)) shift = -shift;
        Cells before = cells;
        for (int r = top; r <= bottom; ++r) {
          const int source = r + shift;
          if (source >= top && source <= bottom) {
            std::copy_n(&before[static_cast<std::size_t>(source * kColumns * 2)], kColumns * 2,
                        &cells[static_cast<std::size_t>(r * kColumns * 2)]);
          } else {
            Text(cells, r, 0, kColumns, Attribute());
          }
        }
        break;
      }
      case 7: {  // a pick list: frame, lines, a bar
        const std::uint8_t frame = 0x1F, text = 0x0F, bar = 0x70;
        for (int r = 1; r < kRows - 1; ++r) {
          Put(cells, r, 0, ' ', frame);
          Put(cells, r, kColumns - 1, ' ', frame);
          Text(cells, r, 1, kColumns - 1, r == bar_row_ ? bar : text);
        }
        bar_row_ = 1 + Below(kRows - 2);
        break;
      }
      case 8: {  // one blank everywhere
        Fill(cells, ' ', Below(2) ? 0x07 : Attribute());
        break;
      }
      default:  // nothing but the cursor
        break;
    }
  }

  CursorState Cursor() {
    CursorState cursor;
    cursor.visible = Below(3) != 0;
    cursor.row = Below(kRows);
    cursor.column = Below(kColumns);
    return cursor;
  }

 private:
  std::mt19937 rng_;
  int bar_row_ = 1;
};

struct Terminal {
  const char* term;
  ColourMode mode;
  bool utf8;
  int rows = kRows, columns = kColumns;
};

const Terminal kTerminals[] = {
    {"xterm-256color", ColourMode::kSixteen, true},
    {"xterm-256color", ColourMode::kMonochrome, true},
    {"xterm-256color", ColourMode::kSixteen, true, 30, 100},
    {"tmux-256color", ColourMode::kSixteen, true},
    {"tmux-256color", ColourMode::kSixteen, false},
    {"screen", ColourMode::kEight, false},
    {"screen-256color", ColourMode::kSixteen, true},
    {"linux", ColourMode::kEight, false},
    {"linux", ColourMode::kMonochrome, true},
    {"vt100", ColourMode::kMonochrome, false},
    {"ansi", ColourMode::kEight, false},
    {"ansi", ColourMode::kEight, true},
};

std::string Name(const Terminal& t) {
  std::string mode = t.mode == ColourMode::kSixteen ? "16" : t.mode == ColourMode::kEight ? "8" : "mono";
  return std::string(t.term) + " " + mode + (t.utf8 ? " UTF-8" : " line-drawing") + " " + std::to_string(t.columns) +
         "x" + std::to_string(t.rows);
}

// The property: after every update of a long random sequence, on every
// terminal type, the terminal shows exactly what was wanted.
TEST(TerminalWriter, EveryUpdateShowsTheWantedScreen) {
  Utf8Locale locale;
  for (const Terminal& t : kTerminals) {
    SCOPED_TRACE(Name(t));
    auto rig = std::make_unique<Rig>(t.term, t.mode, t.utf8, t.rows, t.columns);
    Changes changes(20240611);
    Cells cells;
    Fill(cells, ' ', 0x07);
    for (int step = 0; step < 600; ++step) {
      changes.Change(cells);
      const CursorState cursor = changes.Cursor();
      rig->Update(cells, cursor);
      ASSERT_TRUE(Shows(*rig, cells, cursor, t.rows, t.columns)) << "after update " << step << " " << Printable(rig->out);
      // Now and then the terminal is resized or given back and taken again.
      if (step % 150 == 149) {
        rig->out.clear();
        rig->writer.Release(rig->out);
        rig->Feed(rig->out);
        rig->Feed(rig->caps.enacs);
      }
    }
  }
}

// The scroll search against the plain one it stands in for: on random
// screens, weighing only the shifts that bring some row where it is wanted
// or paint a band in a colour sends no more bytes than weighing every
// shift, and both leave the wanted screen in the model and in libvterm.
// (The two part ways after the first different choice, so the bytes are
// compared over the whole run.)
TEST(TerminalWriter, MatchedScrollSearchSendsNoMoreThanThePlainOne) {
  Utf8Locale locale;
  for (const Terminal& t : kTerminals) {
    SCOPED_TRACE(Name(t));
    auto matched = std::make_unique<Rig>(t.term, t.mode, t.utf8, t.rows, t.columns);
    auto plain = std::make_unique<Rig>(t.term, t.mode, t.utf8, t.rows, t.columns);
    plain->writer.SetScrollSearch(ScreenWriter::ScrollSearch::kEveryShift);
    Changes changes(1234);
    Cells cells;
    Fill(cells, ' ', 0x07);
    std::size_t matched_bytes = 0, plain_bytes = 0;
    for (int step = 0; step < 400; ++step) {
      changes.Change(cells);
      const CursorState cursor = changes.Cursor();
      matched_bytes += matched->Update(cells, cursor).size();
      plain_bytes += plain->Update(cells, cursor).size();
      ASSERT_TRUE(Shows(*matched, cells, cursor, t.rows, t.columns)) << "after update " << step;
      ASSERT_TRUE(Shows(*plain, cells, cursor, t.rows, t.columns)) << "after update " << step;
    }
    EXPECT_LE(matched_bytes, plain_bytes);
  }
}

// Giving the terminal back leaves it plain: the whole screen scrolls, text
// is drawn in the normal rendition and character set, the cursor is shown.
TEST(TerminalWriter, ReleaseLeavesThePlainTerminal) {
  Utf8Locale locale;
  for (const Terminal& t : kTerminals) {
    SCOPED_TRACE(Name(t));
    auto rig = std::make_unique<Rig>(t.term, t.mode, t.utf8, t.rows, t.columns);
    Changes changes(7);
    Cells cells;
    Fill(cells, 0xC4, 0x1E);  // line drawing, colours, bold
    CursorState hidden;
    hidden.visible = false;
    rig->Update(cells, hidden);
    for (int k = 0; k < 20; ++k) {
      changes.Change(cells);
      rig->Update(cells, hidden);
    }
    rig->out.clear();
    rig->writer.Release(rig->out);
    rig->vt.Feed(rig->out);
    EXPECT_EQ(rig->vt.ScrollTop(), 0);
    EXPECT_EQ(rig->vt.ScrollBottom(), t.rows - 1);
    EXPECT_EQ(rig->vt.Pen(), VtCell{});
    EXPECT_FALSE(rig->vt.LineDrawing());
    EXPECT_TRUE(rig->vt.CursorVisible());
  }
}

// The viewer's screen: a title row, a framed list of 23 rows with a bar, a
// status row.
Cells ListScreen(int first_line, int bar_row, int last_line = 1 << 20) {
  Cells cells;
  Fill(cells, ' ', 0x1F);
  const std::string title = "  Documentation";
  for (std::size_t k = 0; k < title.size(); ++k) Put(cells, 0, static_cast<int>(k), static_cast<std::uint8_t>(title[k]), 0x1F);
  static const char* const kWords[] = {"market", "index", "closed", "higher", "volume", "shares", "chart", "moving"};
  for (int r = 1; r < kRows - 1; ++r) {
    const int line = first_line + r - 1;
    std::string text = line > last_line ? std::string() : " " + std::to_string(line) + ".";
    for (unsigned k = 0, seed = static_cast<unsigned>(line) * 7919u; line <= last_line && k < 3u + static_cast<unsigned>(line) % 8u; ++k, seed = seed * 1103515245u + 12345u)
      text += std::string(" ") + kWords[(seed >> 16) % 8];
    for (int c = 1; c < kColumns - 1; ++c) {
      const std::size_t k = static_cast<std::size_t>(c - 1);
      Put(cells, r, c, k < text.size() ? static_cast<std::uint8_t>(text[k]) : ' ', r == bar_row ? 0x70 : 0x0F);
    }
  }
  return cells;
}


// Moving through a list scrolls its interior, within a scrolling region
// that is left set from one move to the next; the rest of the screen is not
// sent again.
TEST(TerminalWriter, ListMovesScrollTheInterior) {
  Utf8Locale locale;
  Rig rig("xterm-256color", ColourMode::kSixteen, true);
  CursorState hidden;
  hidden.visible = false;
  rig.Update(ListScreen(1, 23), hidden);
  struct Move {
    const char* name;
    int first_line, bar_row;
    std::size_t most_bytes;  // the rows that come in and the bar's old row
  } moves[] = {
      {"down on the bottom row", 2, 23, 180}, {"down again", 3, 23, 180},     {"up from the bottom row", 2, 1, 110},
      {"up on the top row", 1, 1, 180},       {"three lines down", 4, 1, 320}, {"down from the top row", 5, 23, 110},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.name);
    const Cells cells = ListScreen(m.first_line, m.bar_row);
    const std::string& out = rig.Update(cells, hidden);
    EXPECT_TRUE(Shows(rig, cells, hidden, kRows, kColumns));
    EXPECT_LE(out.size(), m.most_bytes) << Printable(out);
    EXPECT_EQ(out.find("\x1b[1;25r"), std::string::npos) << "the region reset: " << Printable(out);
  }
}

// The first screen is cleared to the blank that leaves least to draw (the
// frame's, not the terminal's own), and a page of a short list that turns
// mostly blank erases what goes, rather than clearing the screen and
// drawing the frame again.
TEST(TerminalWriter, FirstScreenAndShortPagesDrawLittle) {
  Utf8Locale locale;
  Rig rig("xterm-256color", ColourMode::kSixteen, true);
  CursorState hidden;
  hidden.visible = false;
  const Cells first = ListScreen(1, 1, 30);
  const std::string first_out = rig.Update(first, hidden);
  EXPECT_TRUE(Shows(rig, first, hidden, kRows, kColumns));
  const std::size_t clear = first_out.find("\x1b[H\x1b[2J");
  ASSERT_NE(clear, std::string::npos) << Printable(first_out);
  EXPECT_NE(first_out.rfind("44m", clear), std::string::npos) << "cleared in the frame's blue: " << Printable(first_out);
  EXPECT_LE(first_out.size(), 1500u) << Printable(first_out);

  const Cells page = ListScreen(24, 1, 30);
  const std::string& out = rig.Update(page, hidden);
  EXPECT_TRUE(Shows(rig, page, hidden, kRows, kColumns));
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << "the screen cleared: " << Printable(out);
  EXPECT_LE(out.size(), 550u) << Printable(out);
}

// The cursor goes the shortest way: from the cursor at row 5, column 10
// (from 0) to the one cell changed, on a screen of letters in one rendition.
TEST(TerminalWriter, CursorTakesTheShortestWay) {
  Utf8Locale locale;
  struct Case {
    int row, column;
    const char* move;  // what is sent before the new letter
  } cases[] = {
      {5, 10, ""},              // already there
      {5, 11, "k"},             // the letter on the way, written again
      {5, 13, "kkk"},           // three letters cost less than a move
      {5, 30, "\x1b[31G"},      // further on the row
      {5, 8, "\b\b"},           // back two columns
      {6, 10, "\n"},            // straight down
      {6, 0, "\n\r"},           // the start of the next row
      {4, 10, "\x1b[A"},        // straight up
      {0, 0, "\x1b[H"},         // home
      {20, 70, "\x1b[21;71H"},  // anywhere else
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "to " << c.row << "," << c.column);
    Rig rig("xterm-256color", ColourMode::kSixteen, true);
    Cells cells;
    Fill(cells, 'k', 0x07);
    CursorState cursor;
    cursor.row = 5;
    cursor.column = 10;
    rig.Update(cells, cursor);
    Put(cells, c.row, c.column, 'Z', 0x07);
    cursor.row = c.row;
    cursor.column = c.column + 1;
    EXPECT_EQ(rig.Update(cells, cursor), std::string(c.move) + "Z");
    EXPECT_TRUE(Shows(rig, cells, cursor, kRows, kColumns));
  }
}

// A change of rendition is one sequence, whatever changes; erasing a long
// run of blanks is shorter than writing it.
TEST(TerminalWriter, OneSequencePerRenditionChangeAndErasedBlanks) {
  Utf8Locale locale;
  const std::regex sgr("\x1b\\[[0-9;]*m");
  struct Case {
    const char* term;
    ColourMode mode;
    std::uint8_t from, to;
  } cases[] = {
      {"xterm-256color", ColourMode::kSixteen, 0x07, 0x9E},     // foreground, background, blink
      {"screen", ColourMode::kEight, 0x07, 0x1E},               // bold for bright, both colours
      {"linux", ColourMode::kEight, 0x1E, 0x42},                // bold off: a reset and the colours again
      {"xterm-256color", ColourMode::kMonochrome, 0x70, 0x09},  // reverse off, bold and underline on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    Rig rig(c.term, c.mode, true);
    Cells cells;
    Fill(cells, 'k', c.from);
    CursorState hidden;
    hidden.visible = false;
    rig.Update(cells, hidden);
    Put(cells, 12, 40, 'Z', c.to);
    const std::string& out = rig.Update(cells, hidden);
    EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), sgr), std::sregex_iterator()), 1) << out;
    EXPECT_TRUE(Shows(rig, cells, hidden, kRows, kColumns));
  }

  Rig rig("xterm-256color", ColourMode::kSixteen, true);
  Cells cells;
  Fill(cells, 'k', 0x1F);
  CursorState hidden;
  hidden.visible = false;
  rig.Update(cells, hidden);
  for (int c = 10; c < 60; ++c) Put(cells, 3, c, ' ', 0x1F);
  EXPECT_LE(rig.Update(cells, hidden).size(), 12u) << "50 blanks erased, not written";
  EXPECT_TRUE(Shows(rig, cells, hidden, kRows, kColumns));
}

}  // namespace

namespace {

// A terminal that wraps as soon as a line is full and cannot turn its
// margins off (ansi) still gets its bottom-right cell, without a scroll;
// and its reset, which also ends line drawing, is followed by line drawing
// turned on again before a frame.
TEST(TerminalWriter, WrapAtOnceTerminalGetsItsLastCellAndItsLines) {
  Utf8Locale locale;
  Rig rig("ansi", ColourMode::kEight, false);
  ASSERT_TRUE(rig.caps.am && !rig.caps.xenl && rig.caps.rmam.empty()) << "the entry changed";
  CursorState hidden;
  hidden.visible = false;
  Cells cells;
  Fill(cells, 0xC4, 0x1E);  // a frame's line, bold
  Put(cells, kRows - 1, kColumns - 1, 'Z', 0x4F);
  rig.Update(cells, hidden);
  EXPECT_TRUE(Shows(rig, cells, hidden, kRows, kColumns));
  Put(cells, 0, 0, 0xCD, 0x07);  // bold off: a reset, then lines again
  Put(cells, kRows - 1, kColumns - 1, 0xC4, 0x07);
  rig.Update(cells, hidden);
  EXPECT_TRUE(Shows(rig, cells, hidden, kRows, kColumns));
}

}  // namespace

namespace {

// The cursor's own shape is given back only where the program gave it the
// PC's shape, that is, showed it.
TEST(TerminalWriter, CursorShapeIsGivenBackOnlyWhereItWasChanged) {
  Utf8Locale locale;
  Rig rig("xterm-256color", ColourMode::kSixteen, true);
  ASSERT_FALSE(rig.caps.normal_cursor_shape.empty()) << "the entry changed";
  Cells cells;
  Fill(cells, 'k', 0x07);
  CursorState hidden;
  hidden.visible = false;
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "cursor shown" : "cursor never shown");
    CursorState cursor = hidden;
    cursor.visible = shown;
    rig.Update(cells, cursor);
    rig.out.clear();
    rig.writer.Release(rig.out);
    EXPECT_EQ(rig.out.find(rig.caps.normal_cursor_shape) != std::string::npos, shown) << Printable(rig.out);
  }
}


// The bytes themselves, pinned: a change meant to make the writer cheaper
// must not change what it sends. For each terminal type, the bytes of a
// list moved through line by line, by pages and by jumps, and of random
// changes, counted and hashed, against tests/golden/writer_bytes.txt. A
// change that is meant to send other bytes (fewer, one hopes: the count is
// there to show it) writes the file again with QL_UPDATE_GOLDEN=1.
TEST(TerminalWriter, BytesArePinned) {
  Utf8Locale locale;
  std::string record;
  for (const Terminal& t : kTerminals) {
    TermCaps caps;
    ASSERT_TRUE(LoadCaps(t.term, -1, caps));
    CellPainter painter;
    painter.Prepare(t.utf8, t.mode, caps.smacs.empty() ? std::string() : caps.acsc);
    auto writer = std::make_unique<ScreenWriter>();
    writer->Setup(caps, painter);
    writer->SetSize(t.rows, t.columns);
    std::uint64_t hash = 14695981039346656037u;
    std::size_t bytes = 0;
    std::string out;
    const auto count = [&] {
      for (unsigned char c : out) hash = (hash ^ c) * 1099511628211u;
      bytes += out.size();
    };
    const auto update = [&](const Cells& cells, const CursorState& cursor) {
      out.clear();
      writer->Update(cells.data(), cursor, out);
      count();
    };
    CursorState hidden;
    hidden.visible = false;
    std::mt19937 rng(7);
    int first = 1, bar = 23;
    for (int step = 0; step < 400; ++step) {
      switch (step < 150 ? 0 : step < 250 ? 1 : static_cast<int>(rng() % 4)) {
        case 0: first += bar == 23 ? 1 : 0; bar = std::min(bar + 1, 23); break;
        case 1: first -= bar == 1 && first > 1 ? 1 : 0; bar = std::max(bar - 1, 1); break;
        case 2: first += 23; break;
        default: first = 1 + static_cast<int>(rng() % 500); bar = 1 + static_cast<int>(rng() % 23); break;
      }
      update(ListScreen(first, bar, step % 50 < 10 ? first + 5 : 1 << 20), hidden);
    }
    Changes changes(20240611);
    Cells cells;
    Fill(cells, ' ', 0x07);
    for (int step = 0; step < 600; ++step) {
      changes.Change(cells);
      update(cells, changes.Cursor());
    }
    out.clear();
    writer->Release(out);
    count();
    char line[160];
    std::snprintf(line, sizeof line, "%s: %zu bytes, hash %016llx\n", Name(t).c_str(), bytes,
                  static_cast<unsigned long long>(hash));
    record += line;
  }
  const auto file = std::filesystem::path(QL_SOURCE_DIR) / "tests" / "golden" / "writer_bytes.txt";
  if (const auto expected = screens_test::DifferingGolden(file, record))
    ADD_FAILURE() << "the writer sends other bytes than before. Pinned:\n"
                  << *expected << "now:\n"
                  << record << "If that is meant, write the file again with\n"
                  << "  QL_UPDATE_GOLDEN=1 build/release/bin/unit_tests --gtest_filter='TerminalWriter.BytesArePinned'";
}

}  // namespace
