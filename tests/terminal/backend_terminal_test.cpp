// The terminal backend in a real terminal, through the probe program
// (tests/terminal/probe): what it draws, what keys and mouse reports it
// decodes, and that the terminal is given back on every way out.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "pc/cp437.h"
#include "tests/terminal/tmux_session.h"

namespace termtest {
namespace {
using namespace std::chrono_literals;

const std::string kProbe = ShellQuote(PROBE_PATH);

// A crash ends the probe by the signal; under AddressSanitizer (the probe is
// built like these tests) the sanitizer's report comes first and it exits 1.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kCrashStatus = 1;
#else
constexpr int kCrashStatus = 128 + SIGSEGV;
#endif

// Starts the probe and waits for its screen.
void StartProbe(TmuxSession& s) { ASSERT_TRUE(s.WaitForText("KEYS 0", 5s)) << s.Screen(); }

std::string KeyLine(TmuxSession& s) { return s.Text(20, 1, 8); }

TEST(TerminalBackend, DrawsEveryCodeAsItsGlyph) {
  TmuxSession s(kProbe);
  StartProbe(s);
  for (int row = 0; row < 8; ++row) {
    std::string expected;
    for (int code = row * 32; code < row * 32 + 32; ++code) {
      // The no-break space is drawn as a plain blank.
      expected += code == 0xFF ? " " : pc::Cp437Utf8(static_cast<std::uint8_t>(code));
    }
    EXPECT_EQ(s.Text(3 + row, 1, 32), expected) << "codes from " << row * 32;
  }
}

// Without a UTF-8 locale the frames and shades come from the terminal's
// line-drawing set, double lines as single ones, and other glyphs as ASCII.
TEST(TerminalBackend, NonUtf8LocaleDrawsLinesFromTheLineDrawingSet) {
  SessionOptions options;
  options.env = {{"LANG", "C"}};
  TmuxSession s(kProbe, options);
  StartProbe(s);
  auto cells = s.Cells();
  auto code = [&](int c) { return cells[static_cast<std::size_t>(2 + c / 32)][static_cast<std::size_t>(c % 32)]; };
  struct Case {
    int code;
    const char* glyph;
    bool line_drawing;
  } cases[] = {
      {0xC9, "l", true}, {0xBB, "k", true}, {0xC8, "m", true}, {0xBC, "j", true}, {0xCD, "q", true},
      {0xBA, "x", true}, {0xC4, "q", true}, {0xC5, "n", true}, {0xB1, "a", true}, {0x41, "A", false},
      {0x82, "e", false}, {0x01, "o", false}, {0x7F, "?", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << std::hex << c.code);
    EXPECT_EQ(code(c.code).glyph, c.glyph);
    EXPECT_EQ(code(c.code).line_drawing, c.line_drawing);
  }
}

TEST(TerminalBackend, ColoursOfAttributes) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    // Cells of row 12: attributes 07 0F 4F 1E 70 01 00 8C 2A 09.
    std::vector<Cell> expected;
  };
  auto C = [](int fg, int bg, bool bold = false, bool blink = false, bool underline = false, bool reverse = false,
              const char* glyph = "X") {
    Cell c;
    c.glyph = glyph;
    c.fg = fg;
    c.bg = bg;
    c.bold = bold;
    c.blink = blink;
    c.underline = underline;
    c.reverse = reverse;
    return c;
  };
  Case cases[] = {
      {"16 colours", {},
       {C(7, 0), C(15, 0), C(15, 1), C(11, 4), C(0, 7), C(4, 0), C(0, 0), C(9, 0, false, true), C(10, 2), C(12, 0)}},
      {"8 colours (TERM=screen)", {{"TERM", "screen"}},
       {C(7, 0), C(7, 0, true), C(7, 1, true), C(3, 4, true), C(0, 7), C(4, 0), C(0, 0), C(1, 0, true, true),
        C(2, 2, true), C(4, 0, true)}},
      {"monochrome (NO_COLOR)", {{"NO_COLOR", "1"}},
       {C(-1, -1), C(-1, -1, true), C(-1, -1, true), C(-1, -1, true), C(-1, -1, false, false, false, true),
        C(-1, -1, false, false, true), C(-1, -1, false, false, false, false, " "), C(-1, -1, true, true),
        C(-1, -1, true), C(-1, -1, true, false, true)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionOptions options;
    options.env = c.env;
    TmuxSession s(kProbe, options);
    StartProbe(s);
    auto row = s.Cells()[11];
    ASSERT_GE(row.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      const Cell& got = row[i];
      const Cell& want = c.expected[i];
      SCOPED_TRACE(testing::Message() << "sample " << i);
      EXPECT_EQ(got.glyph, want.glyph);
      EXPECT_EQ(got.fg, want.fg);
      EXPECT_EQ(got.bg, want.bg);
      EXPECT_EQ(got.bold, want.bold);
      EXPECT_EQ(got.blink, want.blink);
      EXPECT_EQ(got.underline, want.underline);
      EXPECT_EQ(got.reverse, want.reverse);
    }
  }
}

// Keys as the terminal sends them reach the program as PC key words.
TEST(TerminalBackend, KeysArriveAsPcKeyWords) {
  struct Case {
    std::vector<std::string> tmux_keys;  // names, or empty to send `bytes`
    std::string bytes;
    const char* key_line;
  } cases[] = {
      {{"a"}, "", "KEY 0061"},
      {{"Enter"}, "", "KEY 000D"},
      {{"BSpace"}, "", "KEY 0008"},
      {{"Escape"}, "", "KEY 001B"},
      {{"Up"}, "", "KEY 4800"},
      {{"Home"}, "", "KEY 4700"},
      {{"End"}, "", "KEY 4F00"},
      {{"F1"}, "", "KEY 3B00"},
      {{"F10"}, "", "KEY 4400"},
      {{"F12"}, "", "KEY 8600"},
      {{"DC"}, "", "KEY 5300"},
      {{"C-DC"}, "", "KEY 9300"},
      {{}, "\x1b[7~", "KEY 4700"},    // rxvt Home
      {{}, "\x1b[[C", "KEY 3D00"},    // Linux console F3
      {{}, "\xc3\xa9", "KEY 0082"},   // é typed in UTF-8
      {{}, "\x1b[99~z", "KEY 007A"},  // an unknown sequence leaves nothing behind
      {{"M-x"}, "", "KEY 2D00"},       // Alt+X, never Esc
      {{"M-5"}, "", "KEY 7C00"},       // Alt+5
      {{}, "\x1b\x1b[A", "KEY 4800"},  // rxvt's Alt+Up is Up
      {{"C-s"}, "", "KEY 0013"},       // no flow control: Ctrl-S and Ctrl-Q are keys
      {{"C-q"}, "", "KEY 0011"},
  };
  TmuxSession s(kProbe);
  StartProbe(s);
  int count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key_line);
    if (c.tmux_keys.empty()) {
      s.SendBytes(c.bytes);
    } else {
      s.SendKeys(c.tmux_keys);
    }
    ++count;
    EXPECT_TRUE(s.WaitForText("KEYS " + std::to_string(count) + " ", 3s)) << s.Screen();
    EXPECT_EQ(KeyLine(s), c.key_line);
  }
  s.SendText("q");
  EXPECT_EQ(s.WaitForExit(5s), 0);
}

// The driver reports the position it was reset to (row 12, column 40) plus
// the movement since; the first report only tells where the pointer rests,
// however far from the centre.
TEST(TerminalBackend, MouseReportsMoveThePointerAndPressButtons) {
  TmuxSession s(kProbe);
  StartProbe(s);
  s.SendBytes("\x1b[<35;10;5M");  // the pointer rests at row 5, column 10 (from 1)
  EXPECT_TRUE(s.WaitForText("MOUSE 12 40 0 ", 3s)) << s.Screen();
  s.SendBytes("\x1b[<35;11;6M");  // one row down, one column right
  EXPECT_TRUE(s.WaitForText("MOUSE 13 41 0 ", 3s)) << s.Screen();
  s.SendBytes("\x1b[<0;11;6M");  // left press
  EXPECT_TRUE(s.WaitForText("MOUSE 13 41 1 ", 3s)) << s.Screen();
  s.SendBytes("\x1b[<0;11;6m\x1b[<35;12;6M");  // release, then move on
  EXPECT_TRUE(s.WaitForText("MOUSE 13 42 0 ", 3s)) << s.Screen();
  s.SendBytes("\x1b[<65;12;6M");  // wheel down: two rows
  EXPECT_TRUE(s.WaitForText("MOUSE 15 42 0 ", 3s)) << s.Screen();
  // A press whose release never comes is reported once; a key ends it.
  s.SendBytes("\x1b[<2;12;6M");
  EXPECT_TRUE(s.WaitForText("MOUSE 15 42 2 ", 3s)) << s.Screen();
  s.SendText("x");
  EXPECT_TRUE(s.WaitForText("MOUSE 15 42 0 ", 3s)) << s.Screen();
}

// The BIOS buffer holds 15 keys; what arrives beyond them waits, unread, in
// the terminal until the program has taken keys, so a long paste arrives
// whole. Here 100 keys arrive in one write while the program pauses.
TEST(TerminalBackend, KeysBeyondTheBufferWaitAndArriveInOrder) {
  TmuxSession s(kProbe);
  StartProbe(s);
  s.SendText("d");
  ASSERT_TRUE(s.WaitForText("PAUSE", 3s)) << s.Screen();
  std::string keys;
  for (int i = 0; i < 99; ++i) keys += static_cast<char>('a' + i % 3);  // no d, q or s
  keys += 'z';
  s.Tmux({"set-buffer", keys});
  s.Tmux({"paste-buffer", "-t", "t"});
  EXPECT_TRUE(s.WaitForText("AWAKE", 5s)) << s.Screen();
  EXPECT_TRUE(s.WaitForText("KEYS 101 ", 3s)) << s.Screen();
  EXPECT_EQ(KeyLine(s), "KEY 007A");
  s.SendText("q");
  EXPECT_EQ(s.WaitForExit(5s), 0);
}

// Every way out gives the terminal back: modes as before, the alternate
// screen left (what the shell printed before is there again), and the end
// reported to the shell as it happened.
TEST(TerminalBackend, TerminalIsRestoredOnEveryWayOut) {
  struct Case {
    const char* name;
    std::function<void(TmuxSession&)> end;
    int status;
  } cases[] = {
      {"q", [](TmuxSession& s) { s.SendText("q"); }, 0},
      {"Ctrl-C", [](TmuxSession& s) { s.SendKeys({"C-c"}); }, 255},
      {"SIGINT", [](TmuxSession& s) { s.Signal(SIGINT); }, 255},
      {"SIGTERM", [](TmuxSession& s) { s.Signal(SIGTERM); }, 128 + SIGTERM},
      {"SIGHUP", [](TmuxSession& s) { s.Signal(SIGHUP); }, 128 + SIGHUP},
      {"SIGTERM during a pause", [](TmuxSession& s) {
         s.SendText("d");
         s.WaitForText("PAUSE", 3s);
         s.Signal(SIGTERM);
       }, 128 + SIGTERM},
      {"crash", [](TmuxSession& s) { s.SendText("s"); }, kCrashStatus},
      {"SIGQUIT", [](TmuxSession& s) { s.Signal(SIGQUIT); }, 128 + SIGQUIT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No core file from the crash cases in the test's folder.
    TmuxSession s("ulimit -c 0; " + kProbe);
    StartProbe(s);
    EXPECT_EQ(s.Tmux({"display-message", "-p", "-t", "t", "#{alternate_on}"}), "1\n");
    c.end(s);
    EXPECT_EQ(s.WaitForExit(10s), c.status) << s.Screen();
    EXPECT_EQ(s.SttyModes(SttyWhen::kBefore), s.SttyModes(SttyWhen::kAfter));
    EXPECT_EQ(s.Tmux({"display-message", "-p", "-t", "t", "#{alternate_on}"}), "0\n");
    EXPECT_TRUE(s.ScrollbackHas("BEFORE-RUN")) << s.Screen();
    EXPECT_EQ(s.Tmux({"display-message", "-p", "-t", "t", "#{cursor_flag}"}), "1\n");
  }
}

// Ctrl-Z in an interactive shell: the shell gets the terminal back as it
// was; fg gives it to the program again, which draws its screen anew.
TEST(TerminalBackend, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  SessionOptions options;
  options.env = {{"PS1", "PROMPT$ "}};
  TmuxSession s("sh -i", options);
  ASSERT_TRUE(s.WaitForText("PROMPT$", 5s)) << s.Screen();
  s.SendText(kProbe);
  s.SendKeys({"Enter"});
  StartProbe(s);
  s.SendKeys({"C-z"});
  EXPECT_TRUE(s.WaitUntil([](const std::vector<std::string>& lines) {
    int prompts = 0;
    for (const std::string& line : lines) prompts += line.find("PROMPT$") != std::string::npos;
    return prompts >= 2;
  }, 3s)) << s.Screen();
  EXPECT_EQ(s.Tmux({"display-message", "-p", "-t", "t", "#{alternate_on}"}), "0\n");
  EXPECT_FALSE(s.WaitForText("TERMINAL PROBE", 200ms)) << s.Screen();
  s.SendText("fg");
  s.SendKeys({"Enter"});
  EXPECT_TRUE(s.WaitForText("TERMINAL PROBE", 3s)) << s.Screen();
  EXPECT_TRUE(s.WaitForText("KEYS 0", 1s)) << s.Screen();
  s.SendText("x");
  EXPECT_TRUE(s.WaitForText("KEY 0078", 3s)) << s.Screen();
  s.SendText("q");
  ASSERT_TRUE(s.WaitForTextGone("TERMINAL PROBE", 3s)) << s.Screen();
  s.SendText("exit");
  s.SendKeys({"Enter"});
  EXPECT_EQ(s.WaitForExit(5s), 0);
  EXPECT_EQ(s.SttyModes(SttyWhen::kBefore), s.SttyModes(SttyWhen::kAfter));
}

// A terminal too small for the screen gets a request instead of a broken
// picture and holds the program, its clock included: a pause that began
// before still has its time to run once the terminal is large enough again.
TEST(TerminalBackend, SmallTerminalHoldsTheProgramUntilEnlarged) {
  TmuxSession s(kProbe);
  StartProbe(s);
  s.SendText("d");
  ASSERT_TRUE(s.WaitForText("PAUSE", 3s));
  s.Resize(60, 20);
  EXPECT_TRUE(s.WaitForText("Please enlarge the terminal to at least 80 x 25 (now 60x20)", 3s)) << s.Screen();
  EXPECT_FALSE(s.WaitForText("TERMINAL PROBE", 500ms)) << s.Screen();
  std::this_thread::sleep_for(3s);
  s.SendText("x");  // typed at a screen the user cannot see: dropped
  // Time for the key to reach the program while it is held; a resize on its
  // heels may be seen first and let it through.
  std::this_thread::sleep_for(300ms);
  s.Resize(80, 25);
  EXPECT_TRUE(s.WaitForText("TERMINAL PROBE", 3s)) << s.Screen();
  EXPECT_TRUE(s.WaitForText("PAUSE", 1s)) << "the pause ran on while the program was held\n" << s.Screen();
  EXPECT_TRUE(s.WaitForText("AWAKE", 5s)) << s.Screen();
  EXPECT_EQ(KeyLine(s), "KEY 0064");
  // Every resize redraws the whole screen, also one that leaves it large enough.
  s.Resize(100, 30);
  EXPECT_TRUE(s.WaitForText("TERMINAL PROBE", 3s)) << s.Screen();
  EXPECT_EQ(s.Text(3, 2, 4), "☺☻♥");
}

// Ctrl-C is a break also while the terminal is too small and during a
// pause: it ends the program at once, with 255, the terminal given back.
TEST(TerminalBackend, CtrlCWhileTooSmallOrInAPauseEndsTheProgram) {
  struct Case {
    const char* name;
    bool pause;
    bool small;
  } cases[] = {{"too small", false, true}, {"in a pause", true, false}, {"too small in a pause", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxSession s(kProbe);
    StartProbe(s);
    if (c.pause) {
      s.SendText("d");
      ASSERT_TRUE(s.WaitForText("PAUSE", 3s));
    }
    if (c.small) {
      s.Resize(79, 24);
      ASSERT_TRUE(s.WaitForText("Please enlarge", 3s)) << s.Screen();
    }
    auto start = std::chrono::steady_clock::now();
    s.SendKeys({"C-c"});
    EXPECT_EQ(s.WaitForExit(5s), 255) << s.Screen();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(s.SttyModes(SttyWhen::kBefore), s.SttyModes(SttyWhen::kAfter));
    EXPECT_EQ(s.Tmux({"display-message", "-p", "-t", "t", "#{alternate_on}"}), "0\n");
  }
}

// A signal ignored when the program started stays ignored: SIGQUIT under
// nohup leaves the program running on its screen, keys still read one by one.
TEST(TerminalBackend, ASignalIgnoredAtStartStaysIgnored) {
  TmuxSession s("trap '' QUIT; " + kProbe);
  StartProbe(s);
  ASSERT_TRUE(s.Signal(SIGQUIT));
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(s.Exited()) << s.Screen();
  EXPECT_EQ(s.Tmux({"display-message", "-p", "-t", "t", "#{alternate_on}"}), "1\n");
  s.SendText("x");
  EXPECT_TRUE(s.WaitForText("KEY 0078", 3s)) << s.Screen();
  s.SendText("q");
  EXPECT_EQ(s.WaitForExit(5s), 0);
  EXPECT_EQ(s.SttyModes(SttyWhen::kBefore), s.SttyModes(SttyWhen::kAfter));
}

// A program waiting for a key uses no CPU.
TEST(TerminalBackend, WaitingUsesNoCpu) {
  TmuxSession s(kProbe);
  StartProbe(s);
  int pid = s.CommandPid();
  ASSERT_GT(pid, 0);
  auto cpu_ticks = [pid] {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15; ++i) {
      rest >> field;
      if (i == 14) utime = std::stol(field);
      if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
  };
  long before = cpu_ticks();
  std::this_thread::sleep_for(1500ms);
  EXPECT_LE(cpu_ticks() - before, 2) << "clock ticks of CPU in 1.5 s of waiting";
}

TEST(TerminalBackend, RefusesWhatIsNotAUsableTerminal) {
  struct Case {
    const char* name;
    std::string command;
    std::map<std::string, std::string> env;
    const char* message;
  } cases[] = {
      {"stdin not a terminal", kProbe + " </dev/null", {}, "needs a terminal: run it in a terminal window"},
      {"stdout not a terminal", kProbe + " >/dev/null", {}, "needs a terminal: run it in a terminal window"},
      {"TERM unset", "unset TERM; " + kProbe, {}, "TERM is not set"},
      {"TERM unknown", kProbe, {{"TERM", "no-such-terminal"}}, "TERM=no-such-terminal is not a known terminal type"},
      {"TERM without cursor addressing", kProbe, {{"TERM", "dumb"}}, "TERM=dumb cannot move the cursor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionOptions options;
    options.env = c.env;
    TmuxSession s(c.command, options);
    EXPECT_EQ(s.WaitForExit(5s), 1);
    EXPECT_TRUE(s.WaitForText(c.message, 2s)) << s.Screen();
    EXPECT_EQ(s.SttyModes(SttyWhen::kBefore), s.SttyModes(SttyWhen::kAfter));
  }
}

// The terminal passed the checks but cannot be taken after all: with no
// descriptor left for the signal pipe the program says so and gives 1.
TEST(TerminalBackend, ATerminalThatCannotBeTakenAfterAllIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers need descriptors of their own to inspect memory, so under
  // them the limit trips the sanitizer before the program gets that far.
  GTEST_SKIP() << "needs a build without sanitizers";
#endif
  TmuxSession s("(ulimit -n 4; exec " + kProbe + ")");
  EXPECT_EQ(s.WaitForExit(5s), 1);
  EXPECT_TRUE(s.WaitForText("terminal_probe: cannot set up signal handling", 2s)) << s.Screen();
  EXPECT_EQ(s.SttyModes(SttyWhen::kBefore), s.SttyModes(SttyWhen::kAfter));
}

}  // namespace
}  // namespace termtest
