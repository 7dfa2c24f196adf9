// The pop-up menu: a vertical list of up to ten items in the top window,
// driven by the keyboard and the mouse; and the reading of keys and mouse
// gestures that the pick list shares.
#pragma once

#include <array>
#include <cstdint>

#include "pc/counted_string.h"

namespace winlib {

inline constexpr int kMaxMenuItems = 10;

// Items are numbered 1..10, as the menu counts them. An item number outside
// that range stops the program with a range-check error.
class MenuItems {
 public:
  pc::CountedString<40>& operator[](int k);
  const pc::CountedString<40>& operator[](int k) const;

 private:
  std::array<pc::CountedString<40>, kMaxMenuItems> items_;
};

struct MenuRecord {
  MenuItems Items;
  // Character k belongs to item k: '1' enabled, '0' disabled. Its length
  // byte is not consulted.
  pc::CountedString<10> Enabled;
  std::int16_t Count = 0;    // items shown, 1..10
  std::int16_t Resume = 0;   // start item when Current is 0 (0: first enabled)
  std::int16_t Current = 0;  // in: start item, 0 = Resume; out: chosen item or 0
  std::int16_t HighlightAttr = 0;
  std::int16_t HotAttr = 0;       // first character of each enabled item
  std::int16_t DisabledAttr = 0;  // whole text of a disabled item
  std::int16_t Style = 0;         // 1 full-width bar, 2 bar around the text, 3 pointer
  bool HotLetters = false;        // first characters choose their items
};

// Runs the menu in the top window: item k stands on row Row + k, centred.
// Enter or the left button chooses, a hot letter chooses its item, Esc or the
// right button leaves with Current 0; with MenuSideExit, Left and Right leave
// with Current 0 and MenuSideDirection -1 or +1.
void RunMenu(MenuRecord& menu);

// Waits for one keystroke or one mouse gesture: key is the character of an
// ordinary key (extended 0), or 0 with extended the scan code. A left click
// gives key 13 and a right click key 27 (each after a 200 ms pause); moving
// the pointer two rows or more than MouseSensitivity columns from the parked
// cell gives Up, Down, Left or Right.
void ReadMenuKey(std::uint8_t& key, std::uint8_t& extended);

bool DetectMouse();
// Button state (bit 0 left, bit 1 right) and the pointer cell, counted from 0.
void ReadMouse(int& buttons, int& row, int& column);
// Moves the pointer to a cell, counted from 0.
void SetMousePos(int row, int column);

// Set by the library's start-up (InitWindows).
extern bool MenuSideExit;
extern std::int16_t MenuSideDirection;
extern bool MousePresent;
extern std::int16_t MouseSensitivity;

}  // namespace winlib
