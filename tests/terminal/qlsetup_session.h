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
// in and out, a whole record to start from, and waiting for the main menu's
// bar.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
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

inline constexpr std::size_t kRecordSize = 668;

inline std::uint16_t Word(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The value of the counted string at `at`.
inline std::string Counted(const Bytes& bytes, std::size_t at) {
  return std::string(bytes.begin() + static_cast<long>(at) + 1,
                     bytes.begin() + static_cast<long>(at) + 1 + bytes[at]);
}

inline void PutCounted(Bytes& bytes, std::size_t at, const std::string& text) {
  bytes[at] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<long>(at) + 1);
}

// A QL3.DAT as someone else may have left it: every byte holds something, so
// that whatever a save rewrites shows. Its values survive a save unchanged:
// strings within their capacity, colours that the forms show whole (below
// 8, so that a one-cell field shows them too), the pattern's high byte 0.
inline Bytes ExistingFile() {
  Bytes b(kRecordSize);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  PutCounted(b, 0, "Other");
  PutCounted(b, 256, "Odd");
  b[512] = 1, b[513] = 0, b[514] = 2, b[515] = 0, b[516] = 3, b[517] = 0;
  for (std::size_t slot = 0; slot < 38; ++slot) b[518 + slot] = static_cast<std::uint8_t>(slot * 5 % 8);
  PutCounted(b, 557, "C:\\QL\\");
  PutCounted(b, 593, "abcd");
  PutCounted(b, 629, "zz");
  b[665] = 1;  // EMS support on
  b[666] = 7, b[667] = 0;
  return b;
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
// line of sh ending in "; " or "&& "), with `env` added and `arguments` (sh
// words, each after a blank) on its command line; `ready` says
// whether the main menu came, and shows the screen when it did not.
class QlsetupAtMenu {
 public:
  explicit QlsetupAtMenu(const Bytes& file, const std::string& before = "",
                         std::map<std::string, std::string> env = {}, const std::string& arguments = "")
      : s((WriteBytes(folder / "QL3.DAT", file), before + kQlsetup + arguments), In(folder, std::move(env))),
        ready(AtMainMenu(s)) {}

  Folder folder;  // made first: the file goes in before the program starts
  TmuxSession s;
  ::testing::AssertionResult ready;
};

}  // namespace termtest
