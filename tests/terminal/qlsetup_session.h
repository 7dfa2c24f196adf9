// qlsetup in a real terminal, started the way most of its tests start it: in
// a folder of the test's own that already holds a QL3.DAT, and waited for at
// its main menu.
//
//   QlsetupAtMenu run(bytes);                // or (bytes, "trap '' QUIT; ", env)
//   ASSERT_TRUE(run.ready);                  // the main menu, the bar on its first entry
//   TmuxSession& s = run.s;
//   ... ReadBytes(run.folder / "QL3.DAT") ...
//
// Also the helpers that set-up needs and the tests share: QL3.DAT's bytes
// in and out, and waiting for the main menu's bar.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/terminal/tmux_session.h"

namespace termtest {

using Bytes = std::vector<std::uint8_t>;

inline const std::string kQlsetup = ShellQuote(QLSETUP_PATH);

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The palette number tmux reports for a PC colour on a 16-colour terminal:
// the PC counts blue, green, cyan, red; ANSI red, green, yellow, blue.
constexpr int kPalette[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

inline bool WaitForCell(TmuxSession& s, int row, int column, const std::function<bool(const Cell&)>& pred,
                        std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (pred(s.CellAt(row, column))) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The main menu's entries stand on rows 9 to 13; the bar is white on blue.
constexpr int kChooseColors = 9, kSetupFileDirectory = 10, kDisplaySystemInfo = 11, kSaveSetupInfo = 12;

inline bool BarOn(TmuxSession& s, int row, std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
  return WaitForCell(s, row, 20, [](const Cell& c) { return c.fg == 15 && c.bg == kPalette[1]; }, timeout);
}

// Waits for the main menu with the bar on `row`.
inline ::testing::AssertionResult AtMainMenu(TmuxSession& s, int row = kChooseColors) {
  if (!s.WaitForText("Quit To DOS", std::chrono::seconds(5))) {
    return ::testing::AssertionFailure() << "no main menu\n" << s.Screen();
  }
  if (!BarOn(s, row)) return ::testing::AssertionFailure() << "the bar is not on row " << row << "\n" << s.Screen();
  return ::testing::AssertionSuccess();
}

inline SessionOptions In(const Folder& folder, std::map<std::string, std::string> env = {}) {
  SessionOptions options;
  options.directory = folder.Path();
  options.env = std::move(env);
  return options;
}

// qlsetup started over `file` (written as QL3.DAT first), after `before` (a
// line of sh ending in "; " or "&& ") and with `env` added; `ready` says
// whether the main menu came, and shows the screen when it did not.
class QlsetupAtMenu {
 public:
  explicit QlsetupAtMenu(const Bytes& file, const std::string& before = "",
                         std::map<std::string, std::string> env = {})
      : s((WriteBytes(folder / "QL3.DAT", file), before + kQlsetup), In(folder, std::move(env))),
        ready(AtMainMenu(s)) {}

  Folder folder;  // made first: the file goes in before the program starts
  TmuxSession s;
  ::testing::AssertionResult ready;
};

}  // namespace termtest
