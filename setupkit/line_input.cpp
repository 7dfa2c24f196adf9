#include "setupkit/line_input.h"

#include <string>

#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "winlib/console.h"
#include "winlib/key_codes.h"
#include "winlib/windows.h"

namespace setupkit {

std::int16_t FieldIndex = 0;
bool FieldsDone = false;
bool FieldEscape = false;
bool FieldTakesPcCharacters = false;
HelpProc HelpRoutine = nullptr;

void InitLineInput(HelpProc help) {
  FieldIndex = 0;
  FieldsDone = false;
  FieldEscape = false;
  FieldTakesPcCharacters = false;
  HelpRoutine = help;
}

namespace {

// Bits 4 and 5 of the equipment word both set: the machine started in the
// 80 x 25 monochrome mode, whose character cell is 14 scan lines high.
bool MonochromeEquipment() {
  return (pc::PeekByte(pc::kBiosDataSegment, pc::kBiosEquipment) & 0x30) == 0x30;
}

// Positions count from 1. Deleting past the end changes nothing; inserting
// past the end appends.
void DeleteAt(std::string& text, int position) {
  if (position >= 1 && position <= static_cast<int>(text.size())) text.erase(position - 1, 1);
}

void InsertAt(std::string& text, int position, char c) {
  if (position > static_cast<int>(text.size())) {
    text.push_back(c);
  } else {
    text.insert(text.begin() + (position < 1 ? 0 : position - 1), c);
  }
}

void WriteBlanks(int count) {
  for (int i = 0; i < count; ++i) winlib::WriteText(' ');
}

}  // namespace

void ShowFieldCursor() {
  if (MonochromeEquipment()) {
    winlib::SetCursorShape(12, 13);
  } else {
    winlib::SetCursorShape(6, 7);
  }
}

void HideFieldCursor() { winlib::HideCursor(); }

void ShowField(int column, int row, int width, int foreground, int background, std::string_view text) {
  winlib::MoveCursor(column, row);
  winlib::SetForeground(foreground);
  winlib::SetBackground(background);
  winlib::WriteText(text);
  WriteBlanks(width - static_cast<int>(text.size()));
}

pc::String255 EditField(int column, int row, int width, int foreground, int background, std::string_view initial) {
  std::string text(pc::String255(initial).View());
  FieldsDone = false;
  FieldEscape = false;
  bool done = false;
  bool overwrite = false;
  // Text pasted while the field is edited is typed into it.
  pc::AcceptPastedText(true);

  ShowFieldCursor();
  winlib::SetForeground(foreground);
  winlib::SetBackground(background);

  // The cursor starts behind the text, or on its last cell when the text
  // fills the field.
  int pos = static_cast<int>(text.size());
  if (pos >= width) pos = width - 1;

  do {
    // The whole field is drawn again after every key, with the cursor off.
    HideFieldCursor();
    winlib::MoveCursor(column, row);
    if (static_cast<int>(text.size()) > width) text.resize(static_cast<std::size_t>(width));
    winlib::WriteText(text);
    WriteBlanks(width - static_cast<int>(text.size()));

    if (pos < width) {
      winlib::MoveCursor(column + pos, row);
      ShowFieldCursor();
      const std::uint8_t code = winlib::ReadKeyCode();
      if (code == 0) {
        switch (winlib::ReadKeyCode()) {
          case winlib::kHome:
            pos = 0;
            break;
          case winlib::kEnd:
            pos = static_cast<int>(text.size());
            break;
          case winlib::kIns:
            overwrite = !overwrite;
            break;
          case winlib::kLeft:
            if (pos > 0) --pos;
            break;
          case winlib::kRight:
            if (pos < width) ++pos;
            break;
          case winlib::kUp:
            --FieldIndex;
            done = true;
            break;
          case winlib::kDown:
            ++FieldIndex;
            done = true;
            break;
          case winlib::kPgUp:
          case winlib::kPgDn:
            FieldsDone = true;
            break;
          case winlib::kDel:  // the character under the cursor
            DeleteAt(text, pos + 1);
            break;
          case winlib::kCtrlDel:
            text.clear();
            pos = 0;
            break;
          case winlib::kF1:
            if (HelpRoutine != nullptr) {
              pc::AcceptPastedText(false);  // the help screen is no field
              HelpRoutine();
              pc::AcceptPastedText(true);
            }
            break;
          case winlib::kNoGlyph:
            pc::Beep();
            break;
          default:
            break;
        }
      } else if ((code >= 32 && code <= 126) || (code >= 128 && FieldTakesPcCharacters)) {
        ++pos;
        if (overwrite) DeleteAt(text, pos);
        InsertAt(text, pos, static_cast<char>(code));
      } else if (code == winlib::kBackspace) {  // the character left of the cursor
        if (pos > 0) {
          DeleteAt(text, pos);
          --pos;
        }
      } else if (code == winlib::kEnter) {
        ++FieldIndex;
        done = true;
      } else if (code == winlib::kEsc) {
        done = true;
        FieldsDone = true;
        FieldEscape = true;
      } else if (code >= 128) {
        pc::Beep();
      }
    } else {
      // The cursor has moved past the last cell: the field is finished, and
      // FieldIndex stays, so a form loop comes back to this same field.
      HideFieldCursor();
      done = true;
    }
  } while (!done && !FieldsDone);
  pc::AcceptPastedText(false);

  winlib::SetForeground(7);
  winlib::SetBackground(0);
  return pc::String255(text);
}

}  // namespace setupkit
