// Pictures of the screen: a headless dump drawn as SVG, and the pictures in
// docs/, which must show the programs' screens as they are now.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "docview/viewer.h"
#include "pc/headless.h"
#include "pc/runtime.h"
#include "setup/program.h"
#include "tests/screen_support.h"
#include "tests/temp_dir.h"
#include "tools/screen_svg.h"

namespace {

using namespace pc::key;
namespace fs = std::filesystem;

// A two-row screen of four cells, as HeadlessBackend::Dump() writes one.
constexpr char kSmallDump[] =
    "a<░ \n"
    "  1F@1-1 EE@2-3 4C@4-4\n"
    "║ &b\n"
    "  07@1-2 70@3-4\n";

TEST(ScreenSvg, EachCellAtItsPlaceInTheVgaColours) {
  std::string error;
  const auto screen = screensvg::ParseDump(kSmallDump, error);
  ASSERT_TRUE(screen) << error;
  const std::string svg = screensvg::ScreenSvg(*screen, "A <small> screen");
  EXPECT_NE(svg.find("width=\"40\" height=\"38\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("<title>A &lt;small&gt; screen</title>"), std::string::npos) << svg;
  // Backgrounds by runs: blue, brown (EEh blinks: the picture shows the
  // background without the blink bit), red; black, light grey.
  for (const char* rect : {"<rect x=\"0\" y=\"0\" width=\"10\" height=\"19\" fill=\"#0000AA\"/>",
                           "<rect x=\"10\" y=\"0\" width=\"20\" height=\"19\" fill=\"#AA5500\"/>",
                           "<rect x=\"30\" y=\"0\" width=\"10\" height=\"19\" fill=\"#AA0000\"/>",
                           "<rect x=\"0\" y=\"19\" width=\"20\" height=\"19\" fill=\"#000000\"/>",
                           "<rect x=\"20\" y=\"19\" width=\"20\" height=\"19\" fill=\"#AAAAAA\"/>"})
    EXPECT_NE(svg.find(rect), std::string::npos) << rect << "\n" << svg;
  // Glyphs by runs of one colour, each at its cell; blanks draw nothing.
  for (const char* text : {"<text x=\"0\" y=\"15\" fill=\"#FFFFFF\">a</text>",
                           "<text x=\"10 20\" y=\"15\" fill=\"#FFFF55\">&lt;░</text>",
                           "<text x=\"0\" y=\"34\" fill=\"#AAAAAA\">║</text>",
                           "<text x=\"20 30\" y=\"34\" fill=\"#000000\">&amp;b</text>"})
    EXPECT_NE(svg.find(text), std::string::npos) << text << "\n" << svg;
}

TEST(ScreenSvg, RefusesWhatIsNotAScreenDump) {
  const char* const cases[] = {
      "",
      "abc\n",                          // no attributes
      "abc\n  07@1-3\nab\n  07@1-2\n",  // rows of different widths
      "abc\n  07@1-2\n",                // a cell without an attribute
      "abc\n  07@1-2 70@2-3\n",         // a cell with two
      "abc\n  07@1-3 junk\n",
      "abc\n  07@1-3",                  // cut off
  };
  for (const char* dump : cases) {
    SCOPED_TRACE(dump);
    std::string error;
    EXPECT_FALSE(screensvg::ParseDump(dump, error));
    EXPECT_FALSE(error.empty());
  }
}

// The pictures in docs/. Each is the screen a program shows after a script
// of keys, run headless in a scratch folder as the tests run the programs.
// A program or document change that changes one of these screens leaves the
// picture stale and fails here.
void ExpectPicture(const std::string& name, const std::string& title, const pc::HeadlessBackend& backend) {
  std::string error;
  const auto screen = screensvg::ParseDump(backend.Dump(), error);
  ASSERT_TRUE(screen) << error;
  const fs::path file = fs::path(QL_SOURCE_DIR) / "docs" / (name + ".svg");
  if (screens_test::DifferingGolden(file, screensvg::ScreenSvg(*screen, title)))
    ADD_FAILURE() << file << " no longer shows the screen as it is. Draw the pictures again with\n"
                  << "  QL_UPDATE_GOLDEN=1 build/release/bin/unit_tests --gtest_filter='Pictures.*'\n"
                  << "and look at them before committing. The screen now:\n"
                  << backend.Dump();
}

TEST(Pictures, QlsetupMainMenu) {
  TempDir dir;
  pc::HeadlessBackend backend;
  backend.Key(' ');  // the first start's warning: QL3.DAT is made from the defaults
  EXPECT_THROW(pc::RunProgram(backend, setup::SetupProgram), pc::HeadlessInputExhausted);
  ExpectPicture("qlsetup-main-menu", "qlsetup: the main menu over the desktop", backend);
}

TEST(Pictures, QlsetupColourFormOverTheChart) {
  TempDir dir;
  pc::HeadlessBackend backend;
  backend.Key(' ');
  backend.Key(kEnter);           // Choose Colors
  backend.Keys({kDown, kEnter});  // Custom Color Setup
  backend.Keys({kDown, kEnter});  // Program Colors
  backend.Key(kEnter);           // Menus
  EXPECT_THROW(pc::RunProgram(backend, setup::SetupProgram), pc::HeadlessInputExhausted);
  ExpectPicture("qlsetup-colour-form", "qlsetup: the form of the menu colours over the colour chart", backend);
}

TEST(Pictures, QldocShowingTheGuide) {
  TempDir dir;
  fs::copy_file(fs::path(QL_SOURCE_DIR) / "docs" / "QL.DOC", "QL.DOC");
  pc::HeadlessBackend backend;
  EXPECT_THROW(pc::RunProgram(backend, docview::DocProgram), pc::HeadlessInputExhausted);
  ExpectPicture("qldoc-guide", "qldoc: the first page of the guide", backend);
}

}  // namespace
