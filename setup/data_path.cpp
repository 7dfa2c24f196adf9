#include "setup/data_path.h"

#include "pc/counted_string.h"
#include "pc/dos.h"
#include "setup/colours.h"
#include "setup/settings.h"
#include "setupkit/line_input.h"
#include "setupkit/screen_kit.h"
#include "winlib/console.h"
#include "winlib/windows.h"

namespace setup {

namespace {

// The field is exactly as wide as DataPath holds, so nothing can be typed
// that would not be kept.
constexpr int kFieldWidth = static_cast<int>(decltype(WorkingSettings.DataPath)::kCapacity);
constexpr int kFieldColumn = 2;
constexpr int kFieldRow = 5;

void ShowPathNotice(std::string_view text) {
  const int attr = ComposeAttr(kWhite, kRed);
  winlib::OpenWindow({.row = 12, .column = 21, .height = 3, .width = 31, .interior_attr = attr, .frame_attr = attr,
      .style = winlib::FrameStyle::kDouble, .explode = true});
  winlib::HideCursor();
  winlib::WriteInWindow(1, 1, text);
  winlib::PauseMs(1500);
  winlib::CloseWindow();
  winlib::ShowCursor();
}

}  // namespace

bool AnyEntryMatches(std::string_view pattern) {
  // 3Fh: read-only, hidden, system, volume label, directory and archive.
  return pc::dos::FindFirstEntry(pattern, 63) == pc::dos::kOk;
}

void PathNotFoundNotice() { ShowPathNotice("  Path Not Found, Try Again "); }

void PathTooLongNotice() { ShowPathNotice("  Path Too Long, Try Again  "); }

void EditDataPath() {
  const int attr = ComposeAttr(kWhite, kBlue);
  winlib::OpenWindow({.row = 12, .column = 27, .height = 8, .width = 48, .interior_attr = attr, .frame_attr = attr,
      .style = winlib::FrameStyle::kDouble, .shadow_attr = ComposeAttr(kLightGrey, kBlack), .shadow = 2,
      .explode = true});
  setupkit::PlaceCursor(2, 1);
  winlib::SetForeground(kYellow);
  winlib::WriteLine("Enter the Drive and Path Names as Follows");
  winlib::WriteLine(" DRIVE:\\PATH1\\PATH2\\");
  winlib::WriteInWindow(4, 2, "Enter Drive & Path for Data Files     ");
  winlib::ShowCursor();

  auto& path = WorkingSettings.DataPath;
  setupkit::ShowField(kFieldColumn, kFieldRow, kFieldWidth, 0, 15, path);

  for (;;) {
    path = setupkit::EditField(kFieldColumn, kFieldRow, kFieldWidth, 0, 15, path);

    if (path.Empty() || path[path.Length()] != '\\') {
      if (path.Length() < path.kCapacity) {
        path = path.Str() + "\\";
      } else {
        // No room for the backslash: storing the text without it would make
        // the search below look for names that begin with the last
        // directory's name, and the package would join file names straight
        // onto it. The text stays as typed, for the user to shorten.
        PathTooLongNotice();
        if (setupkit::FieldsDone || setupkit::FieldEscape) break;
        continue;
      }
    }
    const pc::CountedString<62> pattern(path.Str() + "*.*");
    if (AnyEntryMatches(pattern)) break;
    PathNotFoundNotice();
    if (setupkit::FieldsDone || setupkit::FieldEscape) break;
  }

  winlib::PauseMs(100);
  winlib::CloseWindow();
  winlib::HideCursor();
}

}  // namespace setup
