// Running qlsetup's screens headless, and golden screens.
//
// RunScreen starts the modules the screens rely on, as qlsetup's start-up
// does, fills WorkingSettings with the defaults and runs `body` as the
// program's main sequence. A screen can be looked at while it waits: give it
// a script that runs out there; RunUntilItWaits then returns with the screen
// as it was presented for that wait.
//
// Golden screens live in tests/golden/NAME.txt as HeadlessBackend::Dump()
// text. QL_UPDATE_GOLDEN=1 in the environment rewrites them from the screens
// instead of comparing; review the diff before committing.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pc/cp437.h"
#include "pc/headless.h"
#include "pc/runtime.h"
#include "setup/help.h"
#include "setup/main_menu.h"
#include "setup/settings.h"
#include "setupkit/line_input.h"
#include "setupkit/screen_kit.h"
#include "winlib/console.h"
#include "winlib/windows.h"

namespace screens_test {

inline std::function<void()>& Body() {
  static std::function<void()> body;
  return body;
}

inline void StartSetupModules() {
  winlib::InitConsole();
  winlib::InitWindows();
  setupkit::InitScreenKit();
  setupkit::ResetMouseDriver();
  setupkit::InitLineInput(setup::ShowHelp);
  setup::WorkingSettings = setup::WorkingSettingsData{};
  setup::WorkingSettings.ColorTable = setup::DefaultColors;
  setup::BuildMenus();
}

inline int RunScreen(pc::HeadlessBackend& backend, std::function<void()> body) {
  Body() = std::move(body);
  return pc::RunProgram(backend, [] {
    StartSetupModules();
    Body()();
  });
}

// Runs until the program waits for input with the script used up.
inline void RunUntilItWaits(pc::HeadlessBackend& backend, std::function<void()> body) {
  EXPECT_THROW(RunScreen(backend, std::move(body)), pc::HeadlessInputExhausted) << "the screen did not wait";
}

// Cells to leave out of a golden comparison (they depend on the host), as
// screen row and a column range, from 1.
struct CellSpan {
  int row, from, to;
};

// The screen in the form of HeadlessBackend::Dump(), with masked cells shown
// as '#' and their attribute as "--".
inline std::string MaskedDump(const pc::HeadlessBackend& backend, const std::vector<CellSpan>& masked) {
  auto is_masked = [&](int r, int c) {
    for (const CellSpan& s : masked)
      if (s.row == r && c >= s.from && c <= s.to) return true;
    return false;
  };
  auto attr = [&](int r, int c) { return is_masked(r, c) ? -1 : backend.AttrAt(r, c); };
  std::string text;
  char run[32];
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) text += is_masked(r, c) ? "#" : pc::Cp437Utf8(backend.CharAt(r, c));
    text += "\n ";
    int start = 1;
    for (int c = 2; c <= 81; ++c) {
      if (c == 81 || attr(r, c) != attr(r, start)) {
        if (attr(r, start) < 0) {
          std::snprintf(run, sizeof run, " --@%d-%d", start, c - 1);
        } else {
          std::snprintf(run, sizeof run, " %02X@%d-%d", attr(r, start), start, c - 1);
        }
        text += run;
        start = c;
      }
    }
    text += "\n";
  }
  return text;
}

inline bool UpdatingGolden() {
  const char* update = std::getenv("QL_UPDATE_GOLDEN");
  return update != nullptr && std::string(update) == "1";
}

// Compares `text` with a golden file; with QL_UPDATE_GOLDEN=1 it writes the
// file instead. The file's text when it differs, so that the caller can say
// where; nothing when it matches, is updated, or is missing (a failure).
inline std::optional<std::string> DifferingGolden(const std::filesystem::path& file, const std::string& text) {
  if (UpdatingGolden()) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "no golden file " << file << "; run with QL_UPDATE_GOLDEN=1 to create it";
    return std::nullopt;
  }
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() == text) return std::nullopt;
  return expected.str();
}

inline void ExpectGoldenScreen(const std::string& name, const std::string& dump) {
  const std::filesystem::path file = std::filesystem::path(QL_SOURCE_DIR) / "tests" / "golden" / (name + ".txt");
  const std::optional<std::string> expected = DifferingGolden(file, dump);
  if (!expected) return;

  // Name the first line that differs: even lines are glyphs, odd lines the
  // attribute runs of the row above.
  std::istringstream want(*expected), got(dump);
  std::string w, g;
  for (int line = 0;; ++line) {
    const bool more_w = static_cast<bool>(std::getline(want, w));
    const bool more_g = static_cast<bool>(std::getline(got, g));
    if (!more_w && !more_g) break;
    if (w != g || more_w != more_g) {
      ADD_FAILURE() << "screen differs from " << file << " in row " << line / 2 + 1
                    << (line % 2 ? " (attributes)" : " (glyphs)") << "\nexpected: " << w << "\nactual:   " << g
                    << "\nwhole screen:\n"
                    << dump;
      return;
    }
  }
}

}  // namespace screens_test
