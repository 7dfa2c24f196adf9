// The line input field: editing keys, the form state, the cursor, F1.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/bios.h"
#include "pc/headless.h"
#include "pc/machine.h"
#include "setupkit/line_input.h"
#include "tests/screen_support.h"
#include "winlib/console.h"
#include "winlib/windows.h"

namespace {

using namespace pc::key;
using screens_test::RunScreen;
using screens_test::RunUntilItWaits;

// The field under test stands at (3, 2) of a window whose text area starts
// at screen column 11, row 6: screen row 7, from column 13. Black on light
// grey, the background given as 15 as the callers do.
constexpr int kRow = 7, kColumn = 13;

// Holds one EditField run: the width, the starting text and the scripted keys going in, and the
// returned text, FieldIndex, FieldsDone, FieldEscape and console attribute coming out. The screen
// lambdas capture nothing, so each case travels in and out through this one global.
struct Edit {
  int width = 0;
  std::string initial;
  std::vector<std::uint16_t> keys;
  pc::String255 result;
  std::int16_t index = 0;
  bool done = false, escape = false;
  std::uint8_t attr_after = 0;
};
Edit edit;
// Set inside the F1 screen run from WindowCount, so the test can check that the help window did
// not stay open.
int windows_open = 0;

// Queues every key before the program starts, then runs EditField as field 1 inside a fresh
// window. The three globals are first set to values EditField must change, so a result of 0 or
// false proves the edit wrote them. The results are copied into `edit` before the screen closes.
void RunEdit(pc::HeadlessBackend& backend) {
  for (std::uint16_t k : edit.keys) backend.Key(k);
  RunScreen(backend, [] {
    winlib::OpenWindow({.row = 5, .column = 10, .height = 5, .width = 30, .interior_attr = 0x1F, .frame_attr = 0x1F,
        .style = winlib::FrameStyle::kSingle});
    setupkit::FieldIndex = 1;
    setupkit::FieldsDone = true;  // an edit starts by clearing both
    setupkit::FieldEscape = true;
    // Window cell (3, 2) lands on screen row 7, column 13. With colours 0 and 15 the field cells
    // are checked below to carry attribute 0x70.
    edit.result = setupkit::EditField(3, 2, edit.width, 0, 15, edit.initial);
    edit.index = setupkit::FieldIndex;
    edit.done = setupkit::FieldsDone;
    edit.escape = setupkit::FieldEscape;
    edit.attr_after = winlib::CurrentAttr();
  });
}

// Widens each character of `text` to a key code and appends the special keys after it. For
// example, Typed("c", {kEnter}) gives {'c', kEnter}.
std::vector<std::uint16_t> Typed(std::string_view text, std::vector<std::uint16_t> then = {}) {
  std::vector<std::uint16_t> keys(text.begin(), text.end());
  keys.insert(keys.end(), then.begin(), then.end());
  return keys;
}

// One edit that returns by itself. index_change is how far FieldIndex moves from 1: +1 for Enter
// and Down, -1 for Up, and 0 when a full field ends the edit or Esc, PgUp or PgDn leave it.
struct EndingCase {
  const char* what;
  int width;
  const char* initial;
  std::vector<std::uint16_t> keys;
  const char* result;
  int index_change;
  bool done, escape;
  int cursor;  // cell of the field the cursor is left on; -1: hidden
};

// The first five cases show that a field ends its edit as soon as its last cell is filled or
// passed, with no Enter. In those cases the cursor is left hidden.
TEST(EditField, KeysThatEndTheEdit) {
  const EndingCase cases[] = {
      {"typing the last cell of an empty width-2 field", 2, "", Typed("12"), "12", 0, false, false, -1},
      {"a full field's last character replaced by insert", 2, "12", Typed("3"), "13", 0, false, false, -1},
      {"the same in overwrite mode", 2, "12", {kIns, '3'}, "13", 0, false, false, -1},
      {"End on a full field", 3, "abc", {kHome, kEnd}, "abc", 0, false, false, -1},
      {"Right on the last cell", 3, "abc", {kRight}, "abc", 0, false, false, -1},
      {"Enter", 5, "ab", Typed("c", {kEnter}), "abc", +1, false, false, 3},
      {"Down", 5, "ab", {kDown}, "ab", +1, false, false, 2},
      {"Up on the first field", 5, "ab", {kUp}, "ab", -1, false, false, 2},
      {"Esc keeps what was typed", 5, "ab", Typed("c", {kEsc}), "abc", 0, true, true, 3},
      {"PgUp", 5, "ab", {kLeft, kPgUp}, "ab", 0, true, false, 1},
      {"PgDn", 5, "ab", {kPgDn}, "ab", 0, true, false, 2},
      {"Ctrl+Del empties the field", 5, "abc", {kLeft, kCtrlDel, kEnter}, "", +1, false, false, 0},
      {"Backspace on the first cell", 5, "ab", {kHome, kBackspace, kEnter}, "ab", +1, false, false, 0},
      {"Backspace behind the text", 5, "abc", {kBackspace, kEnter}, "ab", +1, false, false, 2},
      {"Del behind the text", 5, "ab", {kDel, kEnter}, "ab", +1, false, false, 2},
      {"Del under the cursor", 5, "abc", {kHome, kRight, kDel, kEnter}, "ac", +1, false, false, 1},
      {"keys that mean nothing here", 5, "ab", {kTab, 1, 127, 200, kF2, kF10, kF12, pc::key::Ext(30), kEnter},
       "ab", +1, false, false, 2},
  };
  for (const EndingCase& c : cases) {
    SCOPED_TRACE(c.what);
    pc::HeadlessBackend backend;
    // Aggregate initialisation fills only width, initial and keys. The results start at zero, so
    // values left over from the previous case cannot pass.
    edit = Edit{c.width, c.initial, c.keys};
    RunEdit(backend);
    EXPECT_EQ(edit.result, c.result);
    EXPECT_EQ(edit.index, 1 + c.index_change);
    EXPECT_EQ(edit.done, c.done);
    EXPECT_EQ(edit.escape, c.escape);
    EXPECT_EQ(edit.attr_after, 0x07) << "console output is light grey on black again";
    // An empty script shows that the edit read every queued key. Together with the results, this
    // means it ended exactly on the last one.
    EXPECT_TRUE(backend.ScriptEmpty());

    // The field as it should look on screen: the result padded with blanks to the width. For
    // example, "ab" in a width-5 field is "ab   ".
    std::string shown = std::string(c.result) + std::string(c.width - std::string(c.result).size(), ' ');
    EXPECT_EQ(backend.Cells(kRow, kColumn, kColumn + c.width - 1), shown);
    for (int col = kColumn; col < kColumn + c.width; ++col) EXPECT_EQ(backend.AttrAt(kRow, col), 0x70);
    EXPECT_EQ(backend.Cursor().visible, c.cursor >= 0);
    if (c.cursor >= 0) {
      // The cursor position counts from 0 while kRow and kColumn count from 1. In the Enter case,
      // cursor 3 gives column 13 - 1 + 3 = 15, which is the cell behind "abc".
      EXPECT_EQ(backend.Cursor().row, kRow - 1);
      EXPECT_EQ(backend.Cursor().column, kColumn - 1 + c.cursor);
    }
  }
}

// A field checked while EditField still waits for a key. `shown` is the whole field and `cursor`
// is the cell under the cursor, counted from 0.
struct EditingCase {
  const char* what;
  int width;
  const char* initial;
  std::vector<std::uint16_t> keys;
  const char* shown;
  int cursor;
};

TEST(EditField, StateWhileEditing) {
  const EditingCase cases[] = {
      {"an empty field after one digit", 2, "", Typed("1"), "1 ", 1},
      {"a full field starts on its last cell", 2, "12", {}, "12", 1},
      {"Home then insert pushes the last character out", 2, "12", {kHome, '5'}, "51", 1},
      {"the same in a wider full field", 3, "abc", {kHome, 'x'}, "xab", 1},
      {"overwrite replaces the character under the cursor", 5, "abc", {kHome, kIns, 'x'}, "xbc  ", 1},
      {"Ins twice is insert again", 5, "abc", {kHome, kIns, kIns, 'x'}, "xabc ", 1},
      {"a character typed beyond the text is appended", 6, "ab", {kRight, 'c'}, "abc   ", 4},
      {"Left stops at the first cell", 5, "ab", {kLeft, kLeft, kLeft}, "ab   ", 0},
      {"End goes behind the text", 5, "ab", {kHome, kEnd}, "ab   ", 2},
      {"Ctrl+Del puts the cursor on the first cell", 5, "abc", {kCtrlDel}, "     ", 0},
  };
  for (const EditingCase& c : cases) {
    SCOPED_TRACE(c.what);
    pc::HeadlessBackend backend;
    edit = Edit{c.width, c.initial, c.keys};
    for (std::uint16_t k : edit.keys) backend.Key(k);
    // Stops the run when EditField asks for a key the script no longer has, so the field is
    // inspected mid-edit. Here FieldIndex and the flags are not set first, because they are never
    // read.
    RunUntilItWaits(backend, [] {
      winlib::OpenWindow({.row = 5, .column = 10, .height = 5, .width = 30, .interior_attr = 0x1F, .frame_attr = 0x1F,
          .style = winlib::FrameStyle::kSingle});
      setupkit::EditField(3, 2, edit.width, 0, 15, edit.initial);
    });
    EXPECT_EQ(backend.Cells(kRow, kColumn, kColumn + c.width - 1), c.shown);
    // Checks only the last cell of the field, which is a padding blank in most cases, so the
    // padding is drawn in field colours too.
    EXPECT_EQ(backend.AttrAt(kRow, kColumn + c.width - 1), 0x70);
    EXPECT_TRUE(backend.Cursor().visible);
    EXPECT_EQ(backend.Cursor().row, kRow - 1);
    EXPECT_EQ(backend.Cursor().column, kColumn - 1 + c.cursor);
  }
}

TEST(EditField, F1ShowsHelpAndReturnsEverythingAsItWas) {
  // Builds one backend per key prefix on the same window and field. `before` stops before F1,
  // `help` stops with the help box open, and `after` stops once it is closed.
  auto edit_with = [](pc::HeadlessBackend& backend, std::vector<std::uint16_t> keys) {
    for (std::uint16_t k : keys) backend.Key(k);
    RunUntilItWaits(backend, [] {
      winlib::OpenWindow({.row = 12, .column = 27, .height = 8, .width = 48, .interior_attr = 0x1F, .frame_attr = 0x1F,
          .style = winlib::FrameStyle::kDouble, .shadow_attr = 0x07, .shadow = 2});
      setupkit::EditField(2, 5, 35, 0, 15, "C:\\DATA\\");
    });
  };
  pc::HeadlessBackend before, help, after;
  edit_with(before, {kLeft});
  edit_with(help, {kLeft, kF1});
  edit_with(after, {kLeft, kF1, kF1});  // the second F1 only closes the help

  // The help box reaches from row 15, column 1 to row 24, column 80, so it covers the caller's
  // window and its shadow. Its text row is drawn in 0x1F.
  EXPECT_EQ(help.Cells(16, 1, 23), "│ Help Topic Not Found ");
  EXPECT_EQ(help.AttrAt(16, 2), 0x1F);
  EXPECT_EQ(help.Cells(15, 1, 3), "┌──");
  EXPECT_EQ(help.Cells(24, 78, 80), "──┘");

  // A whole-screen comparison: closing help must put back every cell and attribute beneath it, and
  // the cursor must be where it was.
  EXPECT_EQ(after.Dump(), before.Dump());
  EXPECT_EQ(after.Cursor().row, before.Cursor().row);
  EXPECT_EQ(after.Cursor().column, before.Cursor().column);
  EXPECT_TRUE(after.Cursor().visible);

  // Editing goes on where it was, in the field's colours.
  pc::HeadlessBackend typed;
  // Only the width and initial text of `edit` matter here; the keys are queued directly on
  // `typed`.
  edit = Edit{35, "C:\\DATA\\", {kLeft, kF1, 'x', 'Z', kEnter}};
  // The 'x' after F1 is taken by the help box to close it and never reaches the field. 'Z' is then
  // inserted at cell 7, in front of the final backslash, giving C:\DATAZ\.
  typed.Keys({kLeft, kF1, 'x', 'Z', kEnter});
  RunScreen(typed, [] {
    winlib::OpenWindow({.row = 12, .column = 27, .height = 8, .width = 48, .interior_attr = 0x1F, .frame_attr = 0x1F,
        .style = winlib::FrameStyle::kDouble, .shadow_attr = 0x07, .shadow = 2});
    setupkit::FieldIndex = 1;
    edit.result = setupkit::EditField(2, 5, 35, 0, 15, edit.initial);
    edit.index = setupkit::FieldIndex;
    windows_open = winlib::WindowCount();
  });
  EXPECT_EQ(edit.result, "C:\\DATAZ\\");
  EXPECT_EQ(edit.index, 2);
  EXPECT_EQ(windows_open, 1) << "the caller's window is still open, alone";
}

// ShowField takes column, row, width, then two colour numbers, and pads the text with blanks to
// the width. The second call's text is longer than its width of 2, yet all four letters reach
// columns 5 to 8.
TEST(ShowField, PadsToTheWidthInTheFieldColours) {
  pc::HeadlessBackend backend;
  RunScreen(backend, [] {
    setupkit::ShowField(5, 3, 4, 1, 15, "ab");
    setupkit::ShowField(5, 4, 2, 14, 1, "long");  // wider than the field: written whole
  });
  EXPECT_EQ(backend.Cells(3, 5, 8), "ab  ");
  EXPECT_EQ(backend.AttrAt(3, 8), 0x71);
  EXPECT_EQ(backend.Cells(4, 5, 9), "long ");
  EXPECT_EQ(backend.AttrAt(4, 8), 0x1E);
}

// BIOS video function 03h returns the cursor's start scan line in CH and its end line in CL. The
// colour shape is 6-7 and the monochrome shape is 12-13. The hidden cursor reports 0x20 and 0x00.
TEST(FieldCursor, ShapeFollowsTheEquipmentByte) {
  struct Case {
    bool monochrome;
    std::uint8_t start, end;
  };
  for (Case c : {Case{false, 6, 7}, Case{true, 12, 13}}) {
    SCOPED_TRACE(c.monochrome ? "monochrome" : "colour");
    // ResetMachine sets up the machine from the backend's monochrome flag, which ShowFieldCursor
    // then reads to pick the shape.
    pc::HeadlessBackend backend({c.monochrome, false});
    pc::ResetMachine(backend);
    auto shape = [] {
      pc::Regs r;
      r.ax = 0x0300;
      pc::Int10(r);
      return std::pair<int, int>(r.ch(), r.cl());
    };
    setupkit::ShowFieldCursor();
    EXPECT_EQ(shape(), std::make_pair(int{c.start}, int{c.end}));
    setupkit::HideFieldCursor();
    EXPECT_EQ(shape(), std::make_pair(0x20, 0x00));
  }
}

}  // namespace

// Pasted text is typed into the field being edited. When the edit ends in
// the middle of the paste (the field full, a line end in it) the rest is
// dropped with one bell, so it cannot act on what comes next; a paste that
// fits, or fills the field exactly, sounds nothing.
TEST(EditField, PastedTextGoesToTheFieldAndItsRestIsDroppedWhenTheEditEnds) {
  // `first` and `second` are the results of the first two edits of a width-5 field. After the
  // paste, the script types "x", Enter, "y", Enter. In "abcdefgh", the field is full at "e", so
  // "fgh" is dropped with one bell, and the next edit reads only "x" before its Enter.
  struct Case {
    std::string paste;
    std::string first, second;
    int beeps;
  } cases[] = {
      {"abc", "abcx", "y", 0},     // fits: the typed x follows it
      {"abcdefgh", "abcde", "x", 1},  // the field is full at the fifth
      {"ab\rcd\r", "ab", "x", 1},   // a line end is Enter
      {"abcde", "abcde", "x", 0},  // fills the field exactly: nothing left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paste);
    pc::HeadlessBackend backend;
    backend.Paste(c.paste).Type("x\ry\r");
    std::vector<std::string> edits;
    RunUntilItWaits(backend, [&edits] {
      winlib::OpenWindow({.row = 5, .column = 10, .height = 5, .width = 30, .interior_attr = 0x1F, .frame_attr = 0x1F,
                          .style = winlib::FrameStyle::kSingle});
      // Runs edits until the script runs out; RunUntilItWaits then ends the loop. The ASSERT then
      // makes sure two edits finished.
      for (;;) edits.push_back(setupkit::EditField(3, 2, 5, 0, 15, "").Str());
    });
    ASSERT_GE(edits.size(), 2u);
    EXPECT_EQ(edits[0], c.first);
    EXPECT_EQ(edits[1], c.second);
    EXPECT_EQ(backend.Beeps(), c.beeps);
  }
}
