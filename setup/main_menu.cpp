#include "setup/main_menu.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "pc/version.h"
#include "setup/color_setup.h"
#include "setup/colours.h"
#include "setup/data_path.h"
#include "setup/settings.h"
#include "setup/system_info.h"
#include "setupkit/screen_kit.h"
#include "winlib/cells.h"
#include "winlib/console.h"
#include "winlib/windows.h"

namespace setup {

winlib::MenuRecord MainMenu;
winlib::MenuRecord ColorSetupMenu;
winlib::MenuRecord ColorKindMenu;
winlib::MenuRecord CategoryMenu;

namespace {

constexpr int kLightShade = 176;

constexpr int kMonochromeMode = 7;

// Short enough to stand clear of the frame, since the lines are centred a
// little left of the box's middle.
constexpr char kTitleLine3[] = "Colors, Data Path, System Info";
constexpr std::uint16_t kMonochromeExplodeDelay = 3500;

// The texts of one menu share a length, so that the entries, each centred
// on its own, start in the same column.
void FillMenu(winlib::MenuRecord& menu, std::initializer_list<std::string_view> items, int highlight_attr,
              int hot_attr) {
  menu = winlib::MenuRecord{};
  int k = 0;
  for (std::string_view item : items) menu.Items[++k] = item;
  menu.Count = static_cast<std::int16_t>(k);
  menu.Enabled = "1111111111";
  menu.Resume = 1;
  menu.Current = 1;
  menu.HighlightAttr = highlight_attr;
  menu.HotAttr = hot_attr;
  menu.Style = 1;
  menu.HotLetters = true;
}

}  // namespace

void BuildMenus() {
  const int bar = ComposeAttr(kWhite, kBlue);
  const int hot = ComposeAttr(kYellow, kLightGrey);
  FillMenu(MainMenu,
           {"Choose Colors           ", "Setup File Directory    ", "Display System Info     ",
            "Save Setup Info         ", "Quit To DOS             "},
           bar, hot);
  FillMenu(ColorSetupMenu, {"Default Color Setup      ", "Custom Color Setup       "}, bar, hot);
  FillMenu(ColorKindMenu, {"Screen Background Color ", "Program Colors          "}, bar, hot);
  FillMenu(CategoryMenu,
           {"Menus           ", "Help Screens    ", "Input Screens   ", "Output Screens  ", "Info Screens    ",
            "File Directories", "Calculator      ", "File Save Windows", "Error Messages   "},
           ComposeAttr(kBlack, kLightGrey), ComposeAttr(kYellow, kBlue));

  int disabled = ComposeAttr(kDarkGrey, kBlue);
  if (winlib::VideoMode() == kMonochromeMode) {
    // Dark grey on blue would show as ordinary text on a monochrome screen.
    disabled = ComposeAttr(kBlack, kBlack);
    winlib::ExplodeDelay = kMonochromeExplodeDelay;
  }
  for (winlib::MenuRecord* menu : {&MainMenu, &ColorSetupMenu, &ColorKindMenu, &CategoryMenu})
    menu->DisabledAttr = static_cast<std::int16_t>(disabled);
}

void DrawDesktop() {
  setupkit::FillBox(1, 1, 80, 25, kWhite, kBlue, kLightShade);
  const int title = ComposeAttr(kBlack, kLightGrey);
  winlib::DrawFrame({.row = 1, .column = 20, .height = 5, .width = 37, .interior_attr = title, .frame_attr = title,
      .style = winlib::FrameStyle::kSingle});
  winlib::WriteCentered(2, 20, 55, "Quorlan 3.10", title);
  winlib::WriteCentered(3, 20, 55, std::string("Setup Program Version ") + pc::kVersion, title);
  winlib::WriteCentered(4, 20, 55, kTitleLine3, title);
}

void RunMainMenu() {
  const int menu_attr = ComposeAttr(kBlack, kLightGrey);
  winlib::OpenWindow({.row = 8, .column = 3, .height = 8, .width = 32, .interior_attr = menu_attr,
      .frame_attr = menu_attr, .style = winlib::FrameStyle::kSingle});
  for (bool quit = false; !quit;) {
    winlib::RunMenu(MainMenu);
    switch (MainMenu.Current) {
      case kChooseColors:
        RunColorSetupMenu();
        break;
      case kSetupFileDirectory:
        EditDataPath();
        break;
      case kDisplaySystemInfo:
        ShowSystemInfo();
        break;
      case kSaveSetupInfo:
        SaveSettings();
        break;
      default:  // "Quit To DOS", or Esc; nothing is saved
        quit = true;
        break;
    }
  }
  // Closing the last window brings back the screen's start-up colours.
  winlib::CloseWindow();
  winlib::ClearTextWindow();
  setupkit::PlaceCursor(1, 15);
  winlib::WriteLine("");
}

}  // namespace setup
