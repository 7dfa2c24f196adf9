// qlsetup's menus, its start-up screen (desktop and title box) and the main
// menu loop.
#pragma once

#include "winlib/menu.h"

namespace setup {

// Filled once by BuildMenus. They keep Current and Resume from one run to
// the next, so a menu shown again starts on the entry chosen last.
extern winlib::MenuRecord MainMenu;
extern winlib::MenuRecord ColorSetupMenu;
extern winlib::MenuRecord ColorKindMenu;
extern winlib::MenuRecord CategoryMenu;

// The main menu's entries, as MainMenu.Current numbers them.
enum MainMenuEntry : int {
  kChooseColors = 1,
  kSetupFileDirectory = 2,
  kDisplaySystemInfo = 3,
  kSaveSetupInfo = 4,
  kQuitToDos = 5,
};

// Fills the four menus; on a monochrome display their disabled items
// vanish (black on black) and windows open more slowly, so that the opening
// can be seen.
void BuildMenus();

// The light-shade desktop over the whole screen and the title box.
void DrawDesktop();
// Opens the main menu window and runs the menu until "Quit To DOS" or Esc;
// then the quit sequence: the screen blank in its start-up colours, the
// cursor at the start of row 16.
void RunMainMenu();

}  // namespace setup
