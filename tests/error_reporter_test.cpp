// The run-time error reporter: the words, the location, the user break and
// the exit code the shell sees.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "pc/headless.h"
#include "pc/runtime.h"
#include "setup/error_reporter.h"
#include "tests/headless_fixture.h"
#include "winlib/console.h"
#include "winlib/windows.h"

namespace {

// Width is a minimum and never truncates: 0x12345 at width 4 gives five digits, and 0 at width 0
// still gives "0".
TEST(HexDigits, UpperCaseDigitsPaddedToTheWidth) {
  struct Case {
    std::uint32_t value;
    int width;
    const char* text;
  };
  for (Case c : {Case{0, 4, "0000"}, {255, 4, "00FF"}, {683, 4, "02AB"}, {0x12345, 4, "12345"}, {0, 0, "0"},
                 {10, 1, "A"}, {0xFFFFFFFF, 1, "FFFFFFFF"}, {0xBEEF, 6, "00BEEF"}})
    EXPECT_EQ(setup::HexDigits(c.value, c.width), std::string_view(c.text)) << c.value << "/" << c.width;
}

TEST(RunErrorMessage, FortyFourNumbersHaveWordsAndEveryOtherIsUnknown) {
  int known = 0;
  // Counts every 16-bit code whose message does not begin with "Unknown error "; rfind with
  // position 0 only matches at the start, so it acts as a prefix test.
  for (int code = 0; code <= 0xFFFF; ++code)
    if (setup::RunErrorMessage(static_cast<std::uint16_t>(code)).rfind("Unknown error ", 0) != 0) ++known;
  EXPECT_EQ(known, 44);

  struct Case {
    std::uint16_t code;
    const char* text;
  };
  for (Case c : {Case{2, "File not found"}, {5, "File access denied"}, {18, "No more files"}, {100, "Read past eof"},
                 {101, "Disk full"}, {106, "Invalid numeric format"}, {150, "Disk is write-protected"},
                 {162, "Hardware failure"}, {200, "Division by zero"}, {203, "Heap full"},
                 {210, "Object not initialized"}, {0, "Unknown error 0"}, {7, "Unknown error 7"},
                 {19, "Unknown error 19"}, {99, "Unknown error 99"}, {107, "Unknown error 107"},
                 {149, "Unknown error 149"}, {163, "Unknown error 163"}, {211, "Unknown error 211"},
                 {255, "Unknown error 255"}})
    EXPECT_EQ(setup::RunErrorMessage(c.code), c.text);
}

// The start-up each case's program runs first, so the reporter is initialized on top of the
// console and windows before anything can fail.
void StartModules() {
  qltest::StartLibrary();
  setup::InitErrorReporter();
}

TEST(ReportRunError, WritesOneLineOnTheWayOutAndKeepsTheExitCode) {
  struct Case {
    const char* name;
    void (*program)();
    std::vector<std::uint16_t> keys;
    bool user_break;
    int exit_code;
    const char* report;  // a regular expression
  };
  // An empty report pattern makes regex_match demand that nothing at all is written after close,
  // as for the normal end and Halt cases.
  const Case cases[] = {
      {"normal end", [] { StartModules(); }, {}, false, 0, ""},
      {"halt with a code", [] { StartModules(); pc::Halt(3); }, {}, false, 3, ""},
      {"listed error", [] { StartModules(); pc::RunError(101); }, {}, false, 101,
       "Disk full at [0-9A-F]{4}:[0-9A-F]{4}\n"},
      {"unlisted error", [] { StartModules(); pc::RunError(7); }, {}, false, 7,
       "Unknown error 7 at [0-9A-F]{4}:[0-9A-F]{4}\n"},
      {"user break", [] { StartModules(); winlib::ReadKeyCode(); }, {}, true, 255, "User break\n"},
      {"stop with a reason", [] { StartModules(); setup::StopProgram("The reason.", 1); }, {}, false, 1,
       "The reason.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::HeadlessBackend backend;
    // The break is queued before the run, so the program's wait in ReadKeyCode ends in a user
    // break and exit code 255.
    if (c.user_break) backend.Break();
    EXPECT_EQ(pc::RunProgram(backend, c.program), c.exit_code);
    EXPECT_TRUE(std::regex_match(backend.AfterClose(), std::regex(c.report))) << backend.AfterClose();
    // The same line stands on the screen, where the cursor was (a break's
    // ^C echo comes first).
    std::string first_rows = backend.Row(1) + "\n" + backend.Row(2);
    // The report's first line without its newline; for an empty report this is "", which find
    // matches anywhere, so those cases pass trivially.
    std::string line = backend.AfterClose().substr(0, backend.AfterClose().find('\n'));
    EXPECT_NE(first_rows.find(line), std::string::npos) << first_rows;
    EXPECT_EQ(pc::GetExitProc(), nullptr);  // the chain went on to its end
  }
}

TEST(ReportRunError, WritesInsideTheWindowThatIsOpen) {
  pc::HeadlessBackend backend;
  EXPECT_EQ(pc::RunProgram(backend,
                           [] {
                             StartModules();
                             // The frame occupies row 5 and column 10, so the interior and the
                             // cursor start at row 6, column 11.
                             winlib::OpenWindow({.row = 5, .column = 10, .height = 5, .width = 30, .interior_attr = 0x4F,
                                                 .frame_attr = 0x4F, .style = winlib::FrameStyle::kSingle});
                             pc::RunError(2);
                           }),
            2);
  // Columns 11 through 25 are 15 cells: the 14 characters of the message plus one blank, all in
  // the window's 4Fh attribute.
  EXPECT_EQ(backend.Cells(6, 11, 25), "File not found ");
  EXPECT_EQ(backend.AttrAt(6, 11), 0x4F);
}

}  // namespace
