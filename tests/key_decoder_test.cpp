#include "pc/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pc/terminal/terminfo.h"

#include <cstdio>
#include <string>
#include <vector>

namespace pc {
namespace {

constexpr std::uint16_t Ext(int scan) { return static_cast<std::uint16_t>(scan << 8); }
constexpr std::uint16_t kF1 = Ext(59), kF2 = Ext(60), kF3 = Ext(61), kF4 = Ext(62), kF5 = Ext(63);
constexpr std::uint16_t kF6 = Ext(64), kF7 = Ext(65), kF8 = Ext(66), kF9 = Ext(67), kF10 = Ext(68);
constexpr std::uint16_t kF11 = Ext(133), kF12 = Ext(134);
constexpr std::uint16_t kHome = Ext(71), kUp = Ext(72), kPgUp = Ext(73), kLeft = Ext(75);
constexpr std::uint16_t kRight = Ext(77), kEnd = Ext(79), kDown = Ext(80), kPgDn = Ext(81);
constexpr std::uint16_t kIns = Ext(82), kDel = Ext(83), kCtrlDel = Ext(147);

using Kind = DecodedInput::Kind;

std::string Show(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b == 0x1B) {
      out += "ESC ";
    } else if (b > 0x20 && b < 0x7F) {
      out += c;
      out += ' ';
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02Xh ", b);
      out += hex;
    }
  }
  return out;
}

// Each case is a fresh decoder, one Decode of the bytes, not final. The length
// checks that a sequence is consumed whole and nothing beyond it.
TEST(InputDecoder, SequencesToKeys) {
  struct Case {
    std::string bytes;
    Kind kind;
    std::uint16_t key;
    std::size_t length;
  } cases[] = {
      // Ordinary keys.
      {"a", Kind::kKey, 'a', 1},
      {" ", Kind::kKey, ' ', 1},
      {"~", Kind::kKey, '~', 1},
      {"\r", Kind::kKey, 13, 1},
      {"\n", Kind::kKey, 13, 1},
      {"\t", Kind::kKey, 9, 1},
      {"\x7f", Kind::kKey, 8, 1},
      {"\x08", Kind::kKey, 8, 1},
      {"\x01", Kind::kKey, 1, 1},  // Ctrl+A is character 1, as on the PC
      {"\x03", Kind::kBreak, 0, 1},
      {std::string(1, '\0'), Kind::kNone, 0, 1},
      {"ab", Kind::kKey, 'a', 1},  // one key at a time
      // Alt (ESC first): a letter or digit is the PC's Alt key, a sequence is
      // that key (rxvt's Alt+Up), anything else nothing. Never Esc.
      {"\x1bq", Kind::kKey, Ext(16), 2},
      {"\x1bp", Kind::kKey, Ext(25), 2},
      {"\x1b" "a", Kind::kKey, Ext(30), 2},
      {"\x1bl", Kind::kKey, Ext(38), 2},
      {"\x1bz", Kind::kKey, Ext(44), 2},
      {"\x1bx", Kind::kKey, Ext(45), 2},
      {"\x1bX", Kind::kKey, Ext(45), 2},  // Alt+Shift+X
      {"\x1bm", Kind::kKey, Ext(50), 2},
      {"\x1b" "1", Kind::kKey, Ext(120), 2},
      {"\x1b" "5", Kind::kKey, Ext(124), 2},
      {"\x1b" "0", Kind::kKey, Ext(129), 2},
      {"\x1b-", Kind::kKey, Ext(130), 2},
      {"\x1b=", Kind::kKey, Ext(131), 2},
      {"\x1b\x1b[A", Kind::kKey, kUp, 4},
      {"\x1b\x1bOP", Kind::kKey, kF1, 4},
      {"\x1b\x1b[3;5~", Kind::kKey, kCtrlDel, 7},
      {"\x1b\x1b[99~", Kind::kNone, 0, 6},
      {"\x1b\x1b\x1b[A", Kind::kKey, 27, 1},  // Esc, then Alt+Up
      {"\x1b\r", Kind::kNone, 0, 2},
      {"\x1b.", Kind::kNone, 0, 2},
      {"\x1b\xC3\xA9", Kind::kNone, 0, 3},  // Alt+é, the whole character
      {"\x1b\x03", Kind::kNone, 0, 1},      // the break after it still counts
      // UTF-8 input: the code page 437 code, or the key of a character without one.
      {"\xC3\xA9", Kind::kKey, 0x82, 2},      // é
      {"\xC3\x84", Kind::kKey, 0x8E, 2},      // Ä
      {"\xE2\x96\x91", Kind::kKey, 0xB0, 3},  // ░
      {"\xC2\xA3", Kind::kKey, 0x9C, 2},      // £
      {"\xE2\x82\xAC", Kind::kKey, key::kNoGlyph, 3},  // € has no code
      {"\xF0\x9F\x98\x80", Kind::kKey, key::kNoGlyph, 4},
      {"\xC0\xA9", Kind::kNone, 0, 1},  // overlong: the lead byte is dropped
      {"\xA9x", Kind::kNone, 0, 1},     // a stray continuation byte
      {"\xC3x", Kind::kNone, 0, 1},     // a lead byte without its continuation
      // Cursor keys, normal and application mode, rxvt's shifted forms.
      {"\x1b[A", Kind::kKey, kUp, 3},
      {"\x1bOA", Kind::kKey, kUp, 3},
      {"\x1b[B", Kind::kKey, kDown, 3},
      {"\x1bOB", Kind::kKey, kDown, 3},
      {"\x1b[C", Kind::kKey, kRight, 3},
      {"\x1bOC", Kind::kKey, kRight, 3},
      {"\x1b[D", Kind::kKey, kLeft, 3},
      {"\x1bOD", Kind::kKey, kLeft, 3},
      {"\x1b[a", Kind::kKey, kUp, 3},
      {"\x1bOd", Kind::kKey, kLeft, 3},
      // Home and End in every form.
      {"\x1b[1~", Kind::kKey, kHome, 4},
      {"\x1b[7~", Kind::kKey, kHome, 4},
      {"\x1b[H", Kind::kKey, kHome, 3},
      {"\x1bOH", Kind::kKey, kHome, 3},
      {"\x1b[4~", Kind::kKey, kEnd, 4},
      {"\x1b[8~", Kind::kKey, kEnd, 4},
      {"\x1b[F", Kind::kKey, kEnd, 3},
      {"\x1bOF", Kind::kKey, kEnd, 3},
      // Editing keys.
      {"\x1b[2~", Kind::kKey, kIns, 4},
      {"\x1b[3~", Kind::kKey, kDel, 4},
      {"\x1b[5~", Kind::kKey, kPgUp, 4},
      {"\x1b[6~", Kind::kKey, kPgDn, 4},
      {"\x1b[3;5~", Kind::kKey, kCtrlDel, 6},
      {"\x1b[3^", Kind::kKey, kCtrlDel, 4},
      // Function keys.
      {"\x1bOP", Kind::kKey, kF1, 3},
      {"\x1bOQ", Kind::kKey, kF2, 3},
      {"\x1bOR", Kind::kKey, kF3, 3},
      {"\x1bOS", Kind::kKey, kF4, 3},
      {"\x1b[11~", Kind::kKey, kF1, 5},
      {"\x1b[12~", Kind::kKey, kF2, 5},
      {"\x1b[13~", Kind::kKey, kF3, 5},
      {"\x1b[14~", Kind::kKey, kF4, 5},
      {"\x1b[[A", Kind::kKey, kF1, 4},
      {"\x1b[[B", Kind::kKey, kF2, 4},
      {"\x1b[[C", Kind::kKey, kF3, 4},
      {"\x1b[[D", Kind::kKey, kF4, 4},
      {"\x1b[[E", Kind::kKey, kF5, 4},
      {"\x1b[15~", Kind::kKey, kF5, 5},
      {"\x1b[17~", Kind::kKey, kF6, 5},
      {"\x1b[18~", Kind::kKey, kF7, 5},
      {"\x1b[19~", Kind::kKey, kF8, 5},
      {"\x1b[20~", Kind::kKey, kF9, 5},
      {"\x1b[21~", Kind::kKey, kF10, 5},
      {"\x1b[23~", Kind::kKey, kF11, 5},
      {"\x1b[24~", Kind::kKey, kF12, 5},
      // A modifier gives the plain key (only Ctrl+Del has a key of its own).
      {"\x1b[1;5A", Kind::kKey, kUp, 6},
      {"\x1b[1;2H", Kind::kKey, kHome, 6},
      {"\x1b[5;3~", Kind::kKey, kPgUp, 6},
      {"\x1b[3;2~", Kind::kKey, kDel, 6},
      {"\x1b[1;2P", Kind::kKey, kF1, 6},
      {"\x1b[15;5~", Kind::kKey, kF5, 7},
      {"\x1b[6^", Kind::kKey, kPgDn, 4},  // rxvt Ctrl+PgDn
      {"\x1b[2$", Kind::kKey, kIns, 4},   // rxvt Shift+Ins
      // Sequences nobody here knows: swallowed whole, nothing left over.
      {"\x1b[99~", Kind::kNone, 0, 5},
      {"\x1b[?1;2c", Kind::kNone, 0, 7},
      {"\x1b[200~x", Kind::kPasteStart, 0, 6},
      {"\x1bOZ", Kind::kNone, 0, 3},
      {"\x1b[[Z", Kind::kNone, 0, 4},
      {"\x1b[12;34;56;78R", Kind::kNone, 0, 14},
      // A sequence broken off by a control byte: what came before it is dropped.
      {"\x1b[1\x03", Kind::kNone, 0, 3},
      {"\x1b[\x1b[A", Kind::kNone, 0, 2},
  };
  for (const Case& c : cases) {
    InputDecoder decoder;
    DecodedInput d = decoder.Decode(c.bytes, false);
    SCOPED_TRACE(Show(c.bytes));
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.key, c.key);
    EXPECT_EQ(d.length, c.length);
  }
}

// A lone ESC and every proper prefix of a sequence wait for more, until the
// escape delay has run out (final): then a lone ESC is the Esc key and a
// cut-off sequence is dropped, all of it.
TEST(InputDecoder, IncompleteInputWaitsUntilFinal) {
  const std::string sequences[] = {"\x1b[3;5~", "\x1b[21~", "\x1bOP", "\x1b[[E", "\x1b[<0;10;5M",
                                   "\x1b[M !!", "\xE2\x96\x91", "\x1b\x1b[A", "\x1b\xC3\xA9"};
  for (const std::string& full : sequences) {
    for (std::size_t n = 1; n < full.size(); ++n) {
      std::string prefix = full.substr(0, n);
      SCOPED_TRACE(Show(prefix));
      InputDecoder decoder;
      EXPECT_EQ(decoder.Decode(prefix, false).kind, Kind::kIncomplete);
      DecodedInput last = decoder.Decode(prefix, true);
      if (prefix == "\x1b" || prefix == "\x1b\x1b") {
        // Esc, one at a time.
        EXPECT_EQ(last.kind, Kind::kKey);
        EXPECT_EQ(last.key, 27);
        EXPECT_EQ(last.length, 1u);
      } else if (prefix == "\x1bO") {
        // Alt+Shift+O, since no sequence followed.
        EXPECT_EQ(last.kind, Kind::kKey);
        EXPECT_EQ(last.key, Ext(24));
        EXPECT_EQ(last.length, 2u);
      } else {
        EXPECT_EQ(last.kind, Kind::kNone);
        EXPECT_EQ(last.length, n);
      }
    }
  }
  InputDecoder decoder;
  EXPECT_EQ(decoder.Decode("", false).kind, Kind::kIncomplete);
}

// Each report says what it knows: one button down or up (SGR), or every
// button held (motion, the X10 release). Which buttons are held is the
// driver's to keep.
TEST(InputDecoder, MouseReports) {
  struct Step {
    std::string bytes;
    Kind kind;
    int row, column, buttons, button;
    bool down;
    int notches;
  } steps[] = {
      {"\x1b[<35;10;5M", Kind::kMouse, 4, 9, 0, 0, false, 0},     // motion, nothing held
      {"\x1b[<0;10;5M", Kind::kMouse, 4, 9, -1, 1, true, 0},      // left down
      {"\x1b[<32;12;6M", Kind::kMouse, 5, 11, 1, 0, false, 0},    // drag
      {"\x1b[<2;12;6M", Kind::kMouse, 5, 11, -1, 2, true, 0},     // right down
      {"\x1b[<1;12;6M", Kind::kMouse, 5, 11, -1, 0, true, 0},     // middle: not a button here
      {"\x1b[<0;12;6m", Kind::kMouse, 5, 11, -1, 1, false, 0},    // left up
      {"\x1b[<18;1;1M", Kind::kMouse, 0, 0, -1, 2, true, 0},      // Ctrl+right press: still right
      {"\x1b[<2;80;25m", Kind::kMouse, 24, 79, -1, 2, false, 0},  // right up
      {"\x1b[<64;3;3M", Kind::kWheel, 0, 0, -1, 0, false, -1},    // wheel up
      {"\x1b[<65;3;3M", Kind::kWheel, 0, 0, -1, 0, false, 1},     // wheel down
      {"\x1b[<66;3;3M", Kind::kNone, 0, 0, -1, 0, false, 0},      // sideways
      {"\x1b[<0;300;200M", Kind::kMouse, 199, 299, -1, 1, true, 0},
      {"\x1b[<0;1;x", Kind::kNone, 0, 0, -1, 0, false, 0},        // malformed
      // The X10 form: button, column, row each plus 32; button 3 is "released".
      {"\x1b[M\x22\x2a\x25", Kind::kMouse, 4, 9, -1, 2, true, 0},  // right down
      {"\x1b[M\x23\x2a\x25", Kind::kMouse, 4, 9, 0, 0, false, 0},  // up: all buttons
      {"\x1b[M\x60\x21\x21", Kind::kWheel, 0, 0, -1, 0, false, -1},
      {"\x1b[M\x43\x21\x22", Kind::kMouse, 1, 0, 0, 0, false, 0},  // motion
  };
  InputDecoder decoder;
  for (const Step& s : steps) {
    SCOPED_TRACE(Show(s.bytes));
    DecodedInput d = decoder.Decode(s.bytes, false);
    EXPECT_EQ(d.length, s.bytes.size());
    ASSERT_EQ(d.kind, s.kind);
    if (d.kind == Kind::kMouse) {
      EXPECT_EQ(d.row, s.row);
      EXPECT_EQ(d.column, s.column);
      EXPECT_EQ(d.buttons, s.buttons);
      EXPECT_EQ(d.button, s.button);
      EXPECT_EQ(d.down, s.down);
    }
    if (d.kind == Kind::kWheel) {
      EXPECT_EQ(d.notches, s.notches);
    }
  }
}

// The keys of real terminfo entries: the strings the entry gives (in the
// keypad mode its smkx sets) are loaded for the keys the programs use, and
// every one of them decodes to its key, whole.
TEST(InputDecoder, TerminfoEntriesKeys) {
  struct Case {
    const char* term;
    std::string bytes;
    std::uint16_t key;
  } cases[] = {
      {"st-256color", "\x1b[3~", kDel},       {"st-256color", "\x1b[2~", kIns},
      {"st-256color", "\x1b[1~", kHome},      {"st-256color", "\x1b[4~", kEnd},
      {"st-256color", "\x1bOA", kUp},         {"st-256color", "\x1bOP", kF1},
      {"xterm-256color", "\x1bOH", kHome},    {"xterm-256color", "\x1bOF", kEnd},
      {"xterm-256color", "\x1b[3;5~", kCtrlDel}, {"xterm-256color", "\x1b[24~", kF12},
      {"rxvt-unicode-256color", "\x1b[7~", kHome}, {"rxvt-unicode-256color", "\x1b[8~", kEnd},
      {"rxvt-unicode-256color", "\x1b[3^", kCtrlDel}, {"rxvt-unicode-256color", "\x1b[11~", kF1},
      {"screen-256color", "\x1bOP", kF1},     {"screen-256color", "\x1b[6~", kPgDn},
      {"tmux-256color", "\x1b[3;5~", kCtrlDel}, {"tmux-256color", "\x1bOD", kLeft},
      {"linux", "\x1b[[A", kF1},              {"linux", "\x1b[[E", kF5},
      {"linux", "\x1b[A", kUp},               {"vt220", "\x1b[2~", kIns},
      {"vt220", "\x1bOP", kF1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + Show(c.bytes));
    const std::vector<TermKey> keys = terminal::LoadTermKeys(c.term);
    if (keys.empty()) GTEST_SKIP() << "no terminfo entry for " << c.term;
    auto found = std::find_if(keys.begin(), keys.end(), [&c](const TermKey& k) { return k.bytes == c.bytes; });
    ASSERT_NE(found, keys.end());
    EXPECT_EQ(found->key, c.key);
    InputDecoder decoder;
    decoder.SetTermKeys(keys);
    for (const TermKey& k : keys) {
      SCOPED_TRACE(Show(k.bytes));
      DecodedInput d = decoder.Decode(k.bytes, false);
      EXPECT_EQ(d.kind, Kind::kKey);
      EXPECT_EQ(d.length, k.bytes.size());
      // A string the entry gives twice counts for its first key.
      auto first = std::find_if(keys.begin(), keys.end(), [&k](const TermKey& e) { return e.bytes == k.bytes; });
      EXPECT_EQ(d.key, first->key);
    }
  }
  terminal::TermCaps st;
  ASSERT_TRUE(terminal::LoadCaps("st-256color", 1, st));
  EXPECT_EQ(st.smkx, "\x1b[?1h\x1b=");
  EXPECT_EQ(st.paste_on, "\x1b[?2004h");
  EXPECT_EQ(st.paste_start, "\x1b[200~");
}

// Where the entry and the table disagree, the entry wins; what it leaves out
// the table still knows.
TEST(InputDecoder, TheEntryWinsOverTheTable) {
  InputDecoder decoder;
  EXPECT_EQ(decoder.Decode("\x1b[P", false).key, kF1);
  decoder.SetTermKeys({{"\x1b[P", kDel}, {"\x1b[[A", kF2}, {"\x1bOw", kF10}});
  EXPECT_EQ(decoder.Decode("\x1b[P", false).key, kDel);
  EXPECT_EQ(decoder.Decode("\x1b[[A", false).key, kF2);
  EXPECT_EQ(decoder.Decode("\x1bOw", false).key, kF10);
  EXPECT_EQ(decoder.Decode("\x1bOP", false).key, kF1);
  EXPECT_EQ(decoder.Decode("\x1b[3;5~", false).key, kCtrlDel);
}

// A bracketed paste: between its marks everything is text (a line end is
// Enter, a pasted Ctrl-C no break, other controls and an escape sequence's
// ESC dropped); the closing mark may come in pieces.
TEST(InputDecoder, BracketedPaste) {
  struct Step {
    std::string bytes;
    Kind kind;
    std::uint16_t key;
    bool pasted;
    std::size_t length;
  } steps[] = {
      {"\x1b[200~", Kind::kPasteStart, 0, false, 6},
      {"a", Kind::kKey, 'a', true, 1},
      {"\t", Kind::kKey, 9, true, 1},
      {"\x03", Kind::kNone, 0, false, 1},
      {"\x1b[A", Kind::kNone, 0, false, 1},
      {"[", Kind::kKey, '[', true, 1},
      {"\r", Kind::kKey, 13, true, 1},
      {"\n", Kind::kKey, 13, true, 1},
      {"\xC3\xA9", Kind::kKey, 0x82, true, 2},
      {"\x1b[20", Kind::kIncomplete, 0, false, 0},
      {"\x1b[201~", Kind::kPasteEnd, 0, false, 6},
      {"q", Kind::kKey, 'q', false, 1},
      {"\x03", Kind::kBreak, 0, false, 1},
  };
  InputDecoder decoder;
  for (const Step& s : steps) {
    SCOPED_TRACE(Show(s.bytes));
    DecodedInput d = decoder.Decode(s.bytes, false);
    EXPECT_EQ(d.kind, s.kind);
    EXPECT_EQ(d.key, s.key);
    EXPECT_EQ(d.pasted, s.pasted);
    EXPECT_EQ(d.length, s.length);
  }
  // The entry's own marks, where it has them.
  decoder.SetPasteMarks("\x1b[900~", "\x1b[901~");
  EXPECT_EQ(decoder.Decode("\x1b[900~", false).kind, Kind::kPasteStart);
  EXPECT_EQ(decoder.Decode("\x1b[201~", false).kind, Kind::kNone);
  EXPECT_EQ(decoder.Decode("\x1b[901~", false).kind, Kind::kPasteEnd);
}

// Bytes of several keys arriving in one read decode one after the other.
TEST(InputDecoder, ReadsAStreamOfKeys) {
  std::string input = "x\x1b[A\x1bOP\r\x1b[<0;2;3M\x1b[3;5~\x7f";
  std::vector<std::uint16_t> keys;
  InputDecoder decoder;
  std::string_view rest = input;
  while (!rest.empty()) {
    DecodedInput d = decoder.Decode(rest, false);
    ASSERT_NE(d.kind, Kind::kIncomplete);
    ASSERT_GT(d.length, 0u);
    if (d.kind == Kind::kKey) keys.push_back(d.key);
    if (d.kind == Kind::kMouse) keys.push_back(0xFFFF);
    rest.remove_prefix(d.length);
  }
  EXPECT_EQ(keys, (std::vector<std::uint16_t>{'x', kUp, kF1, 13, 0xFFFF, kCtrlDel, 8}));
}

}  // namespace
}  // namespace pc
