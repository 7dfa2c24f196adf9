#include "setup/help.h"

#include <cstdint>

#include "setup/colours.h"
#include "winlib/cells.h"
#include "winlib/console.h"
#include "winlib/windows.h"

namespace setup {

void OpenHelpWindow() {
  const int attr = ComposeAttr(kWhite, kBlue);
  winlib::OpenWindow({.row = 15, .column = 1, .height = 10, .width = 80, .interior_attr = attr, .frame_attr = attr,
      .style = winlib::FrameStyle::kSingle});
}

void ShowHelp() {
  const int column = winlib::CursorColumn();
  const int row = winlib::CursorRow();
  const std::uint8_t attr = winlib::CurrentAttr();

  OpenHelpWindow();
  winlib::WriteLine(" Help Topic Not Found ");
  if (winlib::ReadKeyCode() == 0) winlib::ReadKeyCode();  // take an extended key whole
  winlib::CloseWindow();

  // Closing gives back the caller's text window, but the attribute of the
  // window beneath, not the field's colours; put those back too.
  winlib::MoveCursor(column, row);
  winlib::SetCurrentAttr(attr);
}

}  // namespace setup
