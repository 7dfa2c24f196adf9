#include "setup/program.h"

#include <string>

#include "pc/version.h"
#include "setup/error_reporter.h"
#include "setup/help.h"
#include "setup/integrity.h"
#include "setup/main_menu.h"
#include "setup/settings.h"
#include "setupkit/line_input.h"
#include "setupkit/screen_kit.h"
#include "winlib/console.h"
#include "winlib/windows.h"

namespace setup {

void SetupProgram() {
  // The modules start in this order; the error reporter joins the exit chain
  // after the window library, so that its line is written first at the end.
  winlib::InitConsole();
  winlib::InitWindows();
  InitErrorReporter();
  setupkit::InitScreenKit();
  setupkit::ResetMouseDriver();
  // The kit's fields have no help of their own; F1 shows the utility's.
  setupkit::InitLineInput(ShowHelp);

  winlib::SetForeground(15);
  winlib::SetBackground(0);
  winlib::ClearTextWindow();
  winlib::WriteLine(std::string("Quorlan Setup Program  Version ") + pc::kVersion);
  winlib::PauseMs(500);

  CheckProgramIntegrity();
  LoadOrCreateSettings();

  winlib::HideCursor();
  winlib::ClearTextWindow();
  DrawDesktop();
  BuildMenus();
  RunMainMenu();
  winlib::ShowCursor();
}

}  // namespace setup
