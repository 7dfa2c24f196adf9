#include "docview/viewer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "docview/charset.h"
#include "docview/find.h"
#include "pc/counted_string.h"
#include "pc/machine.h"
#include "pc/runtime.h"
#include "setupkit/line_input.h"
#include "winlib/cells.h"
#include "winlib/console.h"
#include "winlib/key_codes.h"
#include "winlib/windows.h"

namespace docview {

std::string DocFileName;
bool DocFromInput = false;
std::deque<std::string> DocInput;
std::optional<DocCharset> DocCharsetChosen;

namespace {

const pc::CountedString<79> kDocFileName = "QL.DOC";

constexpr char kTitle[] = "Quorlan Documentation";
constexpr char kNameSeparator[] = " - ";
constexpr char kHelpLine[] = "Direction Keys to Change Location - Esc or Return to End";
constexpr char kNotFound[] = "Documentation File Not Found ";
constexpr char kCutNotice[] = "Only the First 2000 Lines Are Shown";
constexpr char kLongCutNotice[] = "Only the First 65535 Lines Are Shown";
constexpr char kInputName[] = "(standard input)";

constexpr char kFindLabel[] = "Find:";
constexpr char kFindHelp[] = "Enter to Find - Esc to Cancel";
constexpr char kFindFailed[] = "Not Found: ";
constexpr char kWrappedForward[] = "Search Went On From the Top";
constexpr char kWrappedBackward[] = "Search Went On From the End";

constexpr int kScreenRows = 25, kScreenColumns = 80;
// The find prompt on the bottom frame row: its label from column 3, the
// field after it, the keys at the right.
constexpr int kCaptionColumn = 3;
constexpr int kFieldColumn = 9;
constexpr int kFieldWidth = 40;
constexpr int kFindHelpColumn = 78 - static_cast<int>(sizeof kFindHelp - 1) + 1;
// The last column a caption on the top frame may use: the right frame, or
// the blank before the notice of a cut document.
constexpr int kCaptionEnd = 78;

constexpr std::uint8_t kCtrlF = 6;
constexpr char kQuit = 'q';
constexpr char kFindNext = 'n', kFindPrevious = 'N', kFindKey = '/';

int FrameAttr() { return winlib::MakeAttr(15, 1); }
// The found text on the bar: yellow on black stands out of the light-grey
// bar, and a monochrome display shows it bright on black within the bar's
// reverse video.
int FoundAttr() { return winlib::MakeAttr(14, 0); }

// The bottom frame row while a prompt or a message covers its caption.
struct BottomRow {
  std::array<std::uint8_t, 2 * kScreenColumns> saved{};
  bool covered = false;
};
BottomRow Bottom;

void CoverBottomRow() {
  if (!Bottom.covered) winlib::SaveRect(kScreenRows, 1, 1, kScreenColumns, Bottom.saved.data());
  Bottom.covered = true;
  winlib::FillCells(kScreenRows, 1, 1, kScreenColumns, ' ', FrameAttr());
}

void UncoverBottomRow() {
  if (Bottom.covered) winlib::RestoreRect(kScreenRows, 1, 1, kScreenColumns, 0, Bottom.saved.data());
  Bottom.covered = false;
}

// A message on the bottom frame row; it stays until the next key.
void SayOnBottomRow(const std::string& text) {
  CoverBottomRow();
  winlib::WriteStringAt(kScreenRows, kCaptionColumn, text, FrameAttr());
}

// The find prompt: the user types the text in a line field. Enter (or Down,
// which leaves a field forwards as in the setup forms) gives the text, or
// the last one searched for when the field is left empty; Esc, or nothing
// to find, gives false. The field is on the frame row, outside the list's
// text window, which comes back afterwards with its attribute.
bool AskFindText() {
  CoverBottomRow();
  winlib::WriteStringAt(kScreenRows, kCaptionColumn, kFindLabel, FrameAttr());
  winlib::WriteStringAt(kScreenRows, kFindHelpColumn, kFindHelp, FrameAttr());
  const winlib::TextRect text_window = winlib::TextWindow();
  const std::uint8_t attr = winlib::CurrentAttr();
  winlib::SetTextWindow(1, 1, kScreenColumns, kScreenRows);

  std::string typed;
  bool given = false;
  // The text is looked for among the document's PC characters: the accented
  // letters typed are taken as theirs.
  setupkit::FieldTakesPcCharacters = true;
  for (;;) {
    setupkit::FieldIndex = 0;
    typed = std::string(setupkit::EditField(kFieldColumn, kScreenRows, kFieldWidth, 0, 7, typed).View());
    if (setupkit::FieldEscape) break;
    if (setupkit::FieldIndex > 0) {
      given = true;
      break;
    }
    // Up, PgUp and PgDn leave a form, not this field: editing goes on.
  }

  setupkit::FieldTakesPcCharacters = false;
  winlib::HideCursor();
  winlib::SetTextWindow(text_window.left, text_window.top, text_window.right, text_window.bottom);
  winlib::SetCurrentAttr(attr);
  UncoverBottomRow();
  if (given && !typed.empty()) FindText = typed;
  return given && !FindText.empty();
}

// The viewer's own keys, which the list hands over before acting on a key:
// q ends the viewer as Esc does; / and Ctrl-F ask for a text and find it
// after the bar; n and F3 find it again further on, N further back.
winlib::ListKeyAnswer ViewerKey(std::uint8_t key, std::uint8_t extended, std::uint16_t selected) {
  UncoverBottomRow();  // a message lasts until the next key
  winlib::ListKeyAnswer answer;
  if (key == kQuit) {
    answer.kind = winlib::ListKeyAnswer::kLeave;
    return answer;
  }
  const bool asked = key == kFindKey || key == kCtrlF;
  const bool backward = key == kFindPrevious;
  if (!asked && !backward && key != kFindNext && !(key == 0 && extended == winlib::kF3)) return answer;

  answer.kind = winlib::ListKeyAnswer::kTaken;
  if ((asked || FindText.empty()) && !AskFindText()) return answer;
  const Found found = FindInDoc(FindText, selected, backward);
  if (found.line == 0) {
    const std::size_t room = static_cast<std::size_t>(kCaptionEnd - kCaptionColumn + 1) - (sizeof kFindFailed - 1);
    SayOnBottomRow(kFindFailed + ShortenedFromLeft(FindText, room));
    return answer;
  }
  if (found.wrapped) SayOnBottomRow(backward ? kWrappedBackward : kWrappedForward);
  answer.kind = winlib::ListKeyAnswer::kGoTo;
  answer.line = found.line;
  return answer;
}

// The text found, wherever the line under the bar holds it.
void MarkFound(std::uint16_t line, int row) {
  const int column = winlib::TopWindow().Column + 2;
  for (const auto& [from, length] : MatchesOnLine(FindText, line)) {
    winlib::SetCellAttrs(row, column + from, 1, length, FoundAttr());
  }
}

const char* CutNotice() { return DocNamed() ? kLongCutNotice : kCutNotice; }

// The caption on the top frame: the title, and for a document the user
// named its name, cut from the left where it does not fit, and the
// character set it is read in when that is not the PC set.
std::string Caption() {
  std::string caption = kTitle;
  if (!DocNamed()) return caption;
  caption += kNameSeparator;
  std::string charset;
  if (DocShownCharset != DocCharset::kPc) charset = std::string(" (") + CharsetTitle(DocShownCharset) + ")";
  // A cut document's notice ends at the right frame, after a blank.
  const int end = DocCut ? kCaptionEnd - static_cast<int>(std::strlen(CutNotice())) - 1 : kCaptionEnd;
  const int room = end - (kCaptionColumn + static_cast<int>(caption.size() + charset.size())) + 1;
  const std::string name = DocFromInput ? std::string(kInputName) : ScreenName(DocFileName);
  return caption + ShortenedFromLeft(name, static_cast<std::size_t>(std::max(room, 0))) + charset;
}

// The top frame row as the window drew it, before its caption.
std::array<std::uint8_t, 2 * kScreenColumns> TopRow{};

void WriteTopRow() {
  winlib::RestoreRect(1, 1, 1, kScreenColumns, 0, TopRow.data());
  winlib::WriteOnFrame(1, FrameAttr(), Caption());
  if (DocCut) winlib::WriteOnFrame(3, FrameAttr(), CutNotice());
}

// The named document being read while its first page shows.
NamedDocReader* Reader = nullptr;

// The first page goes to the terminal before the rest of the document is
// read; the top row then names the set all of it showed, and says whether
// it was cut.
std::uint16_t ReadTheRest() {
  pc::PresentScreen();
  if (Reader != nullptr) Reader->ReadRest();
  WriteTopRow();
  return DocLineCount;
}

}  // namespace

void ViewDocumentation() {
  DocLineCount = 0;
  DocCut = false;
  FindText.clear();
  Bottom = {};
  winlib::HideCursor();

  const bool named = DocNamed();
  if (named || winlib::FileExists(kDocFileName)) {
    const pc::HeapMark mark = pc::MarkHeap();
    std::optional<NamedDocReader> reader;
    if (named) {
      // A page and a line are read before the first picture; the rest
      // while it shows (a long document need not keep the user waiting).
      reader.emplace(mark);
      reader->ReadFirst(kScreenRows);
      Reader = &*reader;
    } else {
      ReadDocFile(kDocFileName, false, mark);
    }

    winlib::OpenWindow({.row = 1, .column = 1, .height = 25, .width = 80, .interior_attr = winlib::MakeAttr(15, 0),
        .frame_attr = FrameAttr(), .style = winlib::FrameStyle::kBlank});
    winlib::SaveRect(1, 1, 1, kScreenColumns, TopRow.data());
    WriteTopRow();
    winlib::WriteOnFrame(5, FrameAttr(), kHelpLine);
    // Black on light grey: the selected line stands out on every colour
    // display, and a monochrome one shows it in reverse video.
    winlib::ListHooks hooks;
    hooks.key = ViewerKey;
    hooks.bar_shown = MarkFound;
    if (reader && reader->Pending()) hooks.rest = ReadTheRest;
    winlib::RunPickList(DocLines, DocLineCount, 1, winlib::MakeAttr(0, 7), hooks);
    Reader = nullptr;
    reader.reset();
    winlib::CloseWindow();
    pc::ReleaseHeap(mark);
  } else {
    winlib::OpenWindow({.row = 10, .column = 20, .height = 3, .width = 40, .interior_attr = winlib::MakeAttr(15, 4),
        .frame_attr = winlib::MakeAttr(15, 4), .style = winlib::FrameStyle::kDouble,
        .shadow_attr = winlib::MakeAttr(7, 0), .shadow = 1});
    winlib::WriteCenteredInWindow(1, kNotFound);
    winlib::PauseMs(3000);
    winlib::CloseWindow();
  }

  winlib::ShowCursor();
}

void DocProgram() {
  winlib::InitConsole();
  winlib::InitWindows();
  setupkit::InitLineInput(nullptr);
  ViewDocumentation();
}

}  // namespace docview
