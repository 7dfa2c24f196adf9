/*
 * Runs a pop-up menu in the top window and reads keyboard and mouse input for it. RunMenu picks a
 * start item, draws every item once, then loops: it shows the bar, reads one gesture through
 * ReadMenuKey, hides the bar for a move, and leaves on Enter, Esc, a hot letter or a side key.
 * ReadMenuKey parks the mouse pointer and polls the mouse and the keyboard until either gives
 * something. The globals are shared with the window start-up, which sets them.
 */
#include "winlib/menu.h"

#include <string_view>

#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/mouse.h"
#include "pc/runtime.h"
#include "winlib/cells.h"
#include "winlib/console.h"
#include "winlib/key_codes.h"
#include "winlib/windows.h"

namespace winlib {

bool MenuSideExit = false;
std::int16_t MenuSideDirection = 0;
bool MousePresent = false;
std::int16_t MouseSensitivity = 0;

namespace {

// The pointer is parked here before every read, counted from 0.
constexpr int kParkRow = 13;
constexpr int kParkColumn = 40;
constexpr int kClickPauseMs = 200;

// Two cells wide, so Style 3 writes it two columns left of the text, and HideBar blanks exactly
// those two cells.
constexpr char kPointer[] = "\xCD\x10";  // a double bar and an arrowhead

// The Enabled character of item k; none for a number outside the record.
char EnabledChar(const MenuRecord& menu, int k) {
  // Out-of-range items give '\0'. Navigation skips only '0', while RunMenu's start search needs
  // '1', so any other character is reachable by moving but never chosen as the start.
  return k >= 1 && k <= kMaxMenuItems ? menu.Enabled[static_cast<std::size_t>(k)] : '\0';
}

std::string_view FirstChar(const MenuRecord& menu, int k) { return menu.Items[k].View().substr(0, 1); }

// Centres on the window's middle column: Column 10, Width 30 and a 7-character item give 10 + 15 -
// 3 = 22.
int ItemColumn(const WindowRecord& r, const MenuRecord& menu, int k) {
  const int n = static_cast<int>(menu.Items[k].Length());
  return r.Column + r.Width / 2 - n / 2;
}

void ShowBar(const MenuRecord& menu, int k) {
  const WindowRecord& r = TopWindow();
  const int y = r.Row + k;
  const int x = ItemColumn(r, menu, k);
  const int n = static_cast<int>(menu.Items[k].Length());
  switch (menu.Style) {
    case 1:
      // Covers the interior between the two frame columns.
      SetCellAttrs(y, r.Column + 1, 1, r.Width - 2, menu.HighlightAttr);
      break;
    case 2:
      // One extra cell on each side of the text.
      SetCellAttrs(y, x - 1, 1, n + 2, menu.HighlightAttr);
      break;
    case 3:
      WriteStringAt(y, x - 2, kPointer, menu.HighlightAttr);
      break;
    default:
      break;
  }
}

void HideBar(const MenuRecord& menu, int k) {
  const WindowRecord& r = TopWindow();
  const int y = r.Row + k;
  const int x = ItemColumn(r, menu, k);
  if (menu.Style == 3) {
    WriteStringAt(y, x - 2, "  ", r.InteriorAttr);
    return;
  }
  // Resets the whole row, whatever style 1 or 2 painted, then re-marks the hot letter.
  SetCellAttrs(y, r.Column + 1, 1, r.Width - 2, r.InteriorAttr);
  if (menu.HotLetters) WriteStringAt(y, x, FirstChar(menu, k), menu.HotAttr);
}

void DrawItems(const MenuRecord& menu) {
  const WindowRecord& r = TopWindow();
  for (int k = 1; k <= menu.Count; ++k) {
    const int y = r.Row + k;
    const int x = ItemColumn(r, menu, k);
    if (EnabledChar(menu, k) == '0') {
      WriteStringAt(y, x, menu.Items[k], menu.DisabledAttr);
    } else {
      WriteStringAt(y, x, menu.Items[k], r.InteriorAttr);
      if (menu.HotLetters) SetCellAttrs(y, x, 1, 1, menu.HotAttr);
    }
  }
}

// Both wrap around. The skip loops below end because RunMenu only reaches this loop with at least
// one '1' item.
int Previous(const MenuRecord& menu, int k) { return k <= 1 ? menu.Count : k - 1; }
int Next(const MenuRecord& menu, int k) { return k >= menu.Count ? 1 : k + 1; }

char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

pc::CountedString<40>& MenuItems::operator[](int k) {
  if (k < 1 || k > kMaxMenuItems) pc::RunError(201);
  // Items are 1-based; stored 0-based.
  return items_[static_cast<std::size_t>(k - 1)];
}

const pc::CountedString<40>& MenuItems::operator[](int k) const {
  if (k < 1 || k > kMaxMenuItems) pc::RunError(201);
  return items_[static_cast<std::size_t>(k - 1)];
}

void RunMenu(MenuRecord& menu) {
  if (menu.Count > kMaxMenuItems) pc::RunError(201);

  // The search below goes forward only, without wrapping: with Resume 3, Count 4 and items 3 and 4
  // disabled, the menu returns 0 even when item 1 is enabled.
  if (menu.Current == 0) menu.Current = menu.Resume != 0 ? menu.Resume : 1;
  while (menu.Current <= menu.Count && EnabledChar(menu, menu.Current) != '1') ++menu.Current;
  if (menu.Current > menu.Count) {
    menu.Resume = 0;
    menu.Current = 0;
    return;
  }

  DrawItems(menu);

  for (;;) {
    ShowBar(menu, menu.Current);
    std::uint8_t key = 0;
    std::uint8_t extended = 0;
    ReadMenuKey(key, extended);

    if (extended == kUp || extended == kDown || extended == kHome || extended == kEnd) {
      // Hidden before moving; the loop's next ShowBar draws the bar on the new item.
      HideBar(menu, menu.Current);
      int k = menu.Current;
      switch (extended) {
        case kUp:
          k = Previous(menu, k);
          while (EnabledChar(menu, k) == '0') k = Previous(menu, k);
          break;
        case kDown:
          k = Next(menu, k);
          while (EnabledChar(menu, k) == '0') k = Next(menu, k);
          break;
        case kHome:
          k = 1;
          while (k < menu.Count && EnabledChar(menu, k) == '0') ++k;
          break;
        default:  // End
          k = menu.Count;
          while (k > 1 && EnabledChar(menu, k) == '0') --k;
          break;
      }
      menu.Current = static_cast<std::int16_t>(k);
    }

    if (MenuSideExit && (extended == kLeft || extended == kRight)) {
      MenuSideDirection = extended == kLeft ? -1 : 1;
      // Kept so that the next run with Current 0 starts on this item.
      menu.Resume = menu.Current;
      menu.Current = 0;
      return;
    }

    if (menu.HotLetters) {
      bool chosen = false;
      // The loop does not stop at a match, so the last enabled item with that letter wins. The
      // comparison is case-insensitive for ASCII letters only.
      for (int k = 1; k <= menu.Count; ++k) {
        const std::string_view first = FirstChar(menu, k);
        if (first.empty() || UpperCase(first[0]) != UpperCase(static_cast<char>(key))) continue;
        if (EnabledChar(menu, k) == '0') continue;
        HideBar(menu, menu.Current);
        menu.Current = static_cast<std::int16_t>(k);
        menu.Resume = static_cast<std::int16_t>(k);
        ShowBar(menu, k);
        chosen = true;
      }
      if (chosen) return;
    }

    // Enter leaves Resume untouched; only hot letters and side exits update it.
    if (key == kEnter) return;
    if (key == kEsc) {
      menu.Current = 0;
      return;
    }
  }
}

void ReadMenuKey(std::uint8_t& key, std::uint8_t& extended) {
  key = 0;
  extended = 0;
  // Parked once per call; the pointer's drift from here is measured on every poll.
  if (MousePresent) SetMousePos(kParkRow, kParkColumn);

  bool from_mouse = false;
  for (;;) {
    if (MousePresent) {
      int buttons = 0, row = 0, column = 0;
      ReadMouse(buttons, row, column);
      // Only one button alone counts; both buttons together give no key.
      if (buttons == 1) key = kEnter;
      if (buttons == 2) key = kEsc;
      // Rows are tested before columns, so a diagonal move reads as Up or Down.
      if (row - kParkRow > 1) {
        extended = kDown;
      } else if (kParkRow - row > 1) {
        extended = kUp;
      } else if (column - kParkColumn > MouseSensitivity) {
        extended = kRight;
      } else if (kParkColumn - column > MouseSensitivity) {
        extended = kLeft;
      }
      // Once the mouse has given something, the keyboard is not read in this call.
      from_mouse = key != 0 || extended != 0;
    }
    if (from_mouse || KeyWaiting()) break;
    pc::WaitForInput();
  }

  if (!from_mouse) {
    key = ReadKeyCode();
    if (key == 0) extended = ReadKeyCode();
  }
  // A click is held for a moment, so that the press that chose an item
  // is not read again as a second click.
  if (from_mouse && (key == kEnter || key == kEsc)) PauseMs(kClickPauseMs);
}

bool DetectMouse() {
  const std::uint16_t offset = pc::PeekWord(0, pc::kMouseVectorOffset);
  const std::uint16_t segment = pc::PeekWord(0, pc::kMouseVectorOffset + 2);
  if (offset == 0 && segment == 0) return false;
  // A zero vector or a handler that only returns means no driver; only then is the reset call
  // (function 0) made, which leaves AX nonzero when a driver is installed.
  if (pc::PeekByte(segment, offset) == 0xCF) return false;  // a bare IRET: no driver behind it
  pc::Regs r;
  r.ax = 0x0000;
  pc::Int33(r);
  return r.ax != 0;
}

void ReadMouse(int& buttons, int& row, int& column) {
  pc::Regs r;
  r.ax = 0x0003;
  pc::Int33(r);
  buttons = r.bx & 3;
  // The driver reports pixel positions; dividing by 8 gives text cells, and SetMousePos multiplies
  // back.
  row = r.dx / 8;
  column = r.cx / 8;
}

void SetMousePos(int row, int column) {
  pc::Regs r;
  r.ax = 0x0004;
  r.cx = static_cast<std::uint16_t>(column * 8);
  r.dx = static_cast<std::uint16_t>(row * 8);
  pc::Int33(r);
}

}  // namespace winlib
