// The system information screen: clock texts, the values and where they stand.
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "pc/dos.h"
#include "pc/headless.h"
#include "pc/machine.h"
#include "setup/settings.h"
#include "setup/system_info.h"
#include "setupkit/screen_kit.h"
#include "tests/screen_support.h"
#include "winlib/console.h"
#include "winlib/windows.h"

namespace {

using namespace pc::key;
using screens_test::RunScreen;
using screens_test::RunUntilItWaits;

// Builds a std::tm from calendar values: tm_year counts from 1900 and tm_mon from zero, and every
// other field stays zero.
std::tm When(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// The cases cover the hour after midnight, the last second before noon, noon itself, and afternoon
// hours shown on a twelve-hour clock: 13 becomes " 1" with a leading space and 22 becomes "10".
TEST(SystemInfo, TimeText) {
  struct Case {
    int hour, minute, second;
    const char* shown;
  };
  const Case cases[] = {
      {0, 5, 9, "0:05:09 a.m."},     {9, 30, 0, "9:30:00 a.m."},  {11, 59, 59, "11:59:59 a.m."},
      {12, 0, 0, "12:00:00 p.m."},   {13, 7, 45, " 1:07:45 p.m."}, {22, 10, 5, "10:10:05 p.m."},
      {23, 59, 59, "11:59:59 p.m."},
  };
  for (const Case& c : cases) {
    pc::HeadlessBackend backend;
    // Each case takes a fresh backend, and its local time is fixed before the machine is reset on
    // it.
    backend.FixLocalTime(When(2024, 6, 1, c.hour, c.minute, c.second));
    pc::ResetMachine(backend);
    EXPECT_EQ(setup::FormatTime(), c.shown) << c.hour << ":" << c.minute << ":" << c.second;
  }
}

TEST(SystemInfo, DateText) {
  struct Case {
    int year, month, day;
    const char* shown;
  };
  // The year is shown as years since 1900 and month and day are not padded: 2005-03-07 gives
  // "3/7/105", and 1900 gives a year of 0.
  for (Case c : {Case{1992, 12, 10, "12/10/92"}, Case{2005, 3, 7, "3/7/105"}, Case{1900, 1, 1, "1/1/0"}}) {
    pc::HeadlessBackend backend;
    backend.FixLocalTime(When(c.year, c.month, c.day, 8, 0, 0));
    pc::ResetMachine(backend);
    EXPECT_EQ(setup::FormatDate(), c.shown);
  }
}

TEST(SystemInfo, GoldenScreen) {
  pc::HeadlessBackend backend;
  backend.FixLocalTime(When(1992, 12, 10, 13, 7, 45));
  RunUntilItWaits(backend, [] {
    // Covers the whole 80 by 25 screen with character 176, the desktop shade, so the window is
    // drawn over the desktop.
    setupkit::FillBox(1, 1, 80, 25, 15, 1, 176);
    setup::WorkingSettings.DataPath = "C:\\QUORLAN\\DATA\\";
    setup::WorkingSettings.EmsSupport = 1;
    setup::ShowSystemInfo();
  });

  // The version is the host kernel's; it is checked here and left out of
  // the golden screen.
  int major = 0, minor = 0;
  pc::dos::GetSystemVersion(major, minor);
  const std::string version = std::to_string(major) + "." + std::to_string(minor);
  // The range is as wide as the version text, starting at column 75: a version "6.1" is checked in
  // columns 75 to 77.
  EXPECT_EQ(backend.Cells(17, 75, 74 + static_cast<int>(version.size())), version);
  EXPECT_EQ(backend.AttrAt(17, 75), 0x1E);

  // The labels and values where the window's geometry puts them.
  EXPECT_EQ(backend.Cells(15, 3, 27), "System Date      12/10/92");
  EXPECT_EQ(backend.Cells(15, 34, 61), "System Time     1:07:45 p.m.");
  EXPECT_EQ(backend.Cells(17, 3, 21), "Mouse Support    ON");
  EXPECT_EQ(backend.Cells(19, 3, 21), "EMS Support      ON");
  EXPECT_EQ(backend.Cells(19, 34, 61), "Graphics Card Installed  VGA");
  EXPECT_EQ(backend.Cells(21, 3, 50), "Data File Path                  C:\\QUORLAN\\DATA\\");
  EXPECT_EQ(backend.AttrAt(15, 3), 0x1F);
  EXPECT_EQ(backend.AttrAt(15, 20), 0x1E);
  EXPECT_EQ(backend.Cells(14, 1, 2), "┌─");
  EXPECT_EQ(backend.Cells(23, 79, 80), "─┘");
  EXPECT_FALSE(backend.Cursor().visible);

  // Blanks row 17, columns 75 to 79, where the host's version stands, so the golden screen does
  // not depend on the host.
  screens_test::ExpectGoldenScreen("system_info", screens_test::MaskedDump(backend, {{17, 75, 79}}));
}

TEST(SystemInfo, ValuesFollowTheirSources) {
  struct Case {
    bool mouse;
    std::uint8_t ems;
    const char* data_path;
    const char* mouse_shown;
    const char* ems_shown;
  };
  // The lambda captures nothing, so each case reaches it through this static, set before each run.
  static Case current;
  for (Case c : {Case{true, 0, "", "ON ", "OFF"}, Case{false, 1, "D:\\", "OFF", "ON "},
                 Case{true, 2, "X\\", "ON ", "   "}}) {
    current = c;
    pc::HeadlessBackend backend({false, c.mouse});
    backend.FixLocalTime(When(2005, 3, 7, 9, 30, 0));
    RunUntilItWaits(backend, [] {
      setup::WorkingSettings.EmsSupport = current.ems;
      setup::WorkingSettings.DataPath = current.data_path;
      setup::ShowSystemInfo();
    });
    EXPECT_EQ(backend.Cells(17, 20, 22), c.mouse_shown);
    // Only 0 and 1 have texts, so an EMS value of 2 shows three blanks.
    EXPECT_EQ(backend.Cells(19, 20, 22), c.ems_shown);
    EXPECT_EQ(backend.Cells(21, 35, 37), (std::string(c.data_path) + "   ").substr(0, 3));
  }
}

// PgDn closes the screen and leaves none of its codes behind, so the next key read is the 'x'
// queued after it.
TEST(SystemInfo, AnExtendedKeyOnlyClosesTheScreen) {
  pc::HeadlessBackend backend;
  // These values are static because the lambda captures nothing and writes its results here.
  static int next_key = 0;
  static int windows = -1;
  backend.Keys({kPgDn, 'x'});
  RunScreen(backend, [] {
    setup::ShowSystemInfo();
    windows = winlib::WindowCount();
    next_key = winlib::ReadKeyCode();
  });
  EXPECT_EQ(next_key, 'x');
  EXPECT_EQ(windows, 0);
  // Row 15 is blank again once the screen's window is gone.
  EXPECT_EQ(backend.Row(15), std::string(80, ' '));
}

}  // namespace
