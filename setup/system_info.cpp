/*
 * Gathers the date, time, system version, display adapter and mouse presence, and writes them with
 * two stored settings as label and value pairs into a framed window. It then waits for one key and
 * closes the window. FormatTime and FormatDate read the system clock through pc::dos and build
 * their texts, and ShowEntry places each pair. The EMS switch and data path come from
 * WorkingSettings, so edits not yet saved are shown.
 */
#include "setup/system_info.h"

#include <string>

#include "pc/dos.h"
#include "setup/colours.h"
#include "setup/settings.h"
#include "setupkit/screen_kit.h"
#include "winlib/console.h"
#include "winlib/menu.h"
#include "winlib/windows.h"

namespace setup {

namespace {

// Pads a number below 10 with a leading zero: 7 gives "07", 45 gives "45".
std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

const char* AdapterName(int adapter) {
  static constexpr const char* kNames[] = {"MONO", "CGA", "EGA", "MCGA", "VGA"};
  // Indexes 0 to 4 name the adapters; any other value gives an empty text.
  return adapter >= 0 && adapter <= 4 ? kNames[adapter] : "";
}

const char* OnOff(bool on) { return on ? "ON" : "OFF"; }

// A label in the window's own colours at (row, column) from the frame, and
// its value in yellow at (column, row) of the text area.
void ShowEntry(int label_row, int label_column, const char* label, int value_column, std::string_view value) {
  winlib::WriteInWindow(label_row, label_column, label);
  setupkit::PlaceCursor(value_column, label_row);
  winlib::SetForeground(14);
  winlib::WriteText(value);
}

}  // namespace

pc::String255 FormatTime() {
  int hour = 0, minute = 0, second = 0;
  pc::dos::GetSystemTime(hour, minute, second);
  std::string hours;
  std::string suffix;
  // Only hours 13 to 23 take this branch, so midnight (0) stays in the else branch and shows as
  // "0" with a.m.
  if (hour > 12) {
    hours = (hour - 12 < 10 ? " " : "") + std::to_string(hour - 12);
    suffix = " p.m.";
  } else {
    hours = std::to_string(hour);
    suffix = hour == 12 ? " p.m." : " a.m.";
  }
  return pc::String255(hours + ":" + TwoDigits(minute) + ":" + TwoDigits(second) + suffix);
}

pc::String255 FormatDate() {
  int year = 0, month = 0, day = 0;
  pc::dos::GetSystemDate(year, month, day);
  return pc::String255(std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year - 1900));
}

void ShowSystemInfo() {
  winlib::HideCursor();
  const int attr = ComposeAttr(kWhite, kBlue);
  winlib::OpenWindow({.row = 14, .column = 1, .height = 10, .width = 80, .interior_attr = attr, .frame_attr = attr,
      .style = winlib::FrameStyle::kSingle});

  const char* adapter = AdapterName(winlib::DetectAdapter());
  int major = 0, minor = 0;
  pc::dos::GetSystemVersion(major, minor);
  const std::string version = std::to_string(major) + "." + std::to_string(minor);
  const pc::String255 date = FormatDate();
  const std::uint8_t ems = WorkingSettings.EmsSupport;

  ShowEntry(1, 2, "System Date ", 19, date);
  ShowEntry(1, 33, "System Time ", 48, FormatTime());
  ShowEntry(3, 2, "Mouse Support ", 19, OnOff(winlib::MousePresent));
  ShowEntry(3, 33, "Your System is Running Under DOS Version ", 74, version);
  // A stored value other than 0 or 1 shows no text.
  ShowEntry(5, 2, "EMS Support ", 19, ems == 1 ? "ON" : ems == 0 ? "OFF" : "");
  ShowEntry(5, 33, "Graphics Card Installed ", 58, adapter);
  ShowEntry(7, 2, "Data File Path          ", 34, WorkingSettings.DataPath);

  if (winlib::ReadKeyCode() == 0) winlib::ReadKeyCode();  // take an extended key whole
  winlib::CloseWindow();
  winlib::HideCursor();
}

}  // namespace setup
