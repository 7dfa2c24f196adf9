#include "winlib/picklist.h"

#include <algorithm>

#include "pc/bios.h"
#include "winlib/cells.h"
#include "winlib/menu.h"
#include "winlib/key_codes.h"
#include "winlib/windows.h"

namespace winlib {

namespace {

// The run state of one call. The view follows from it: the top line is
// SelectedLine - BarRow + 1, and interior row r shows line top + r - 1 while
// that line exists.
struct PickList {
  std::span<const LineRef> lines;
  int count = 0;
  int SelectedLine = 1;
  int BarRow = 1;
  int PageRows = 0;
  WindowRecord window;  // the top window, as it was on entry

  int TopLine() const { return SelectedLine - BarRow + 1; }
  // A line as the interior can show it: from the second interior column up
  // to the right frame, never over it.
  std::string_view Shown(int k) const {
    const std::size_t room = static_cast<std::size_t>(std::max(0, window.Width - 3));
    return LineText(lines[static_cast<std::size_t>(k)]).substr(0, room);
  }
};

void BlankInterior(const PickList& list) {
  const WindowRecord& w = list.window;
  FillCells(w.Row + 1, w.Column + 1, w.Height - 2, w.Width - 2, ' ', w.InteriorAttr);
}

// Blanks the interior and shows the page that starts at line top. A page
// cut short by the end of the list puts the bar row on its last line.
void RedrawList(PickList& list, int top) {
  BlankInterior(list);
  const int n = std::min<int>(list.PageRows, list.count - top + 1);
  for (int k = 1; k <= n; ++k) WriteInWindow(k, 2, list.Shown(top + k - 1));
  if (n < list.PageRows) list.BarRow = n;
}

// One BIOS scroll of the interior by a line: 'U' or 'u' up, anything else
// down. The row that comes free is blank in the interior attribute.
void ScrollListArea(const PickList& list, char direction) {
  const WindowRecord& w = list.window;
  pc::Regs r;
  const bool up = direction == 'U' || direction == 'u';
  r.ax = static_cast<std::uint16_t>((up ? 0x06 : 0x07) << 8 | 1);
  r.bx = static_cast<std::uint16_t>((w.InteriorAttr & 0xFF) << 8);
  r.cx = static_cast<std::uint16_t>(w.Row << 8 | w.Column);
  r.dx = static_cast<std::uint16_t>((w.Row + w.Height - 3) << 8 | (w.Column + w.Width - 3));
  pc::Int10(r);
}

void MoveDown(PickList& list) {
  const int top = list.TopLine();
  ++list.BarRow;
  ++list.SelectedLine;
  if (list.BarRow < list.PageRows) {
    while (list.BarRow != list.PageRows + 1) {
      ++list.BarRow;
      ++list.SelectedLine;
    }
  }
  if (list.BarRow > list.PageRows) {
    list.BarRow = list.PageRows;
    if (list.SelectedLine <= list.count) {
      ScrollListArea(list, 'U');
    } else {
      list.SelectedLine = list.count;
      list.BarRow = list.count - top + 1;
    }
  }
}

void MoveUp(PickList& list) {
  --list.BarRow;
  --list.SelectedLine;
  while (list.BarRow > 0) {
    --list.BarRow;
    --list.SelectedLine;
  }
  list.BarRow = 1;
  if (list.SelectedLine > 0) {
    ScrollListArea(list, 'D');
  } else {
    list.SelectedLine = 1;
  }
}

void PageUp(PickList& list) {
  while (list.BarRow > 1) {
    --list.BarRow;
    --list.SelectedLine;
  }
  list.SelectedLine = std::max(1, list.SelectedLine - list.PageRows);
  RedrawList(list, list.SelectedLine);
  list.BarRow = 1;
}

void PageDown(PickList& list) {
  const int top = list.TopLine();
  if (top + list.PageRows - 1 >= list.count) {
    list.SelectedLine = list.count;
    list.BarRow = list.count - top + 1;
    return;
  }
  while (list.BarRow < list.PageRows) {
    ++list.BarRow;
    ++list.SelectedLine;
  }
  ++list.SelectedLine;
  RedrawList(list, list.SelectedLine);
  list.SelectedLine = list.SelectedLine + list.BarRow - 1;
}

void GoHome(PickList& list) {
  list.SelectedLine = 1;
  list.BarRow = 1;
  if (list.PageRows != list.count) RedrawList(list, 1);
}

void GoEnd(PickList& list) {
  if (list.PageRows != list.count) RedrawList(list, list.count - list.PageRows + 1);
  list.SelectedLine = list.count;
  list.BarRow = list.PageRows;
}

// The bar onto `line`. A line on the page shown only moves the bar; another
// is reached by whole pages from the one shown, as PgDn and PgUp would page
// to it (no page starting before line 1).
void GoToLine(PickList& list, int line) {
  const int top = list.TopLine();
  if (line < top || line >= top + list.PageRows) {
    int new_top = top;
    if (line > top) {
      new_top = top + (line - top) / list.PageRows * list.PageRows;
    } else {
      new_top = std::max(1, top - (top - line + list.PageRows - 1) / list.PageRows * list.PageRows);
    }
    RedrawList(list, new_top);
    list.BarRow = line - new_top + 1;
  } else {
    list.BarRow = line - top + 1;
  }
  list.SelectedLine = line;
}

void ShowBarAttr(const PickList& list, int attr) {
  const WindowRecord& w = list.window;
  SetCellAttrs(w.Row + list.BarRow, w.Column + 1, 1, w.Width - 2, attr);
}

// With no line there is nothing to select: the interior stays blank and
// only Enter and Esc end the list.
std::uint16_t RunEmptyList(const PickList& list) {
  BlankInterior(list);
  std::uint8_t key = 0, extended = 0;
  do ReadMenuKey(key, extended);
  while (key != kEnter && key != kEsc);
  return 0;
}

// The rest of a list read while its first picture shows. The page is drawn
// again, the bar where it was: the owner may have read its beginning anew
// (only cells that changed reach the screen).
void TakeTheRest(PickList& list, const ListHooks& hooks, std::size_t held, int interior_rows, int attr) {
  const int count = std::min<int>(hooks.rest(), held == 0 ? 0 : static_cast<int>(held) - 1);
  list.count = std::max(count, 1);
  list.SelectedLine = std::min(list.SelectedLine, list.count);
  list.PageRows = std::min(list.count, interior_rows);
  const int top = std::max(1, std::min(list.TopLine(), list.count - list.PageRows + 1));
  RedrawList(list, top);
  list.BarRow = list.SelectedLine - top + 1;
  ShowBarAttr(list, attr);
  if (hooks.bar_shown != nullptr) {
    hooks.bar_shown(static_cast<std::uint16_t>(list.SelectedLine), list.window.Row + list.BarRow);
  }
}

}  // namespace

std::uint16_t RunPickList(std::span<const LineRef> lines, std::uint16_t count, std::uint16_t first, int bar_attr,
                          const ListHooks& hooks) {
  PickList list;
  list.lines = lines;
  list.window = TopWindow();
  // Entry 0 is never read, so a table of n entries holds n - 1 lines.
  const std::size_t held = std::min<std::size_t>(lines.size(), kMaxLongListLines + 1);
  list.count = std::min<int>(count, held == 0 ? 0 : static_cast<int>(held) - 1);
  if (list.count == 0) return RunEmptyList(list);

  const int interior_rows = list.window.Height - 2;
  list.BarRow = 1;
  list.SelectedLine = first >= 1 && first <= list.count ? first : 1;
  list.PageRows = list.count <= interior_rows ? list.count : interior_rows;

  // A page always starts at or before the selected line and is full when the
  // list has enough lines, so that the bar stands on the selected line and
  // Home and End (which do not redraw a list that fits) find the picture
  // they expect.
  const int last_top = list.count - list.PageRows + 1;
  const int top = std::min<int>(list.SelectedLine, last_top);
  RedrawList(list, top);
  list.BarRow = list.SelectedLine - top + 1;

  const int attr = bar_attr & 0xFF;
  std::uint8_t key = 0, extended = 0;
  bool first_key = true;
  do {
    ShowBarAttr(list, attr);
    if (hooks.bar_shown != nullptr) {
      hooks.bar_shown(static_cast<std::uint16_t>(list.SelectedLine), list.window.Row + list.BarRow);
    }
    if (hooks.rest != nullptr && first_key) {
      TakeTheRest(list, hooks, held, interior_rows, attr);
      first_key = false;
    }
    ReadMenuKey(key, extended);
    ListKeyAnswer answer;
    if (hooks.key != nullptr) answer = hooks.key(key, extended, static_cast<std::uint16_t>(list.SelectedLine));
    ShowBarAttr(list, list.window.InteriorAttr);

    if (answer.kind != ListKeyAnswer::kPass) {
      // The hook's key, not the list's: it neither moves nor ends the list
      // as the key would.
      key = answer.kind == ListKeyAnswer::kLeave ? kEsc : 0;
      extended = 0;
      if (answer.kind == ListKeyAnswer::kGoTo && answer.line >= 1 && answer.line <= list.count) {
        GoToLine(list, answer.line);
      }
    }
    switch (extended) {
      case kDown:
        if (list.SelectedLine < list.count) MoveDown(list);
        break;
      case kUp:
        if (list.SelectedLine > 1) MoveUp(list);
        break;
      case kPgDn:
        if (list.SelectedLine < list.count) PageDown(list);
        break;
      case kPgUp:
        if (list.SelectedLine > 1) PageUp(list);
        break;
      case kHome:
        if (list.SelectedLine != 1) GoHome(list);
        break;
      case kEnd:
        if (list.SelectedLine != list.count) GoEnd(list);
        break;
      default:
        break;
    }

    // A scroll has just blanked the row the bar is on; the selected line is
    // written into it in the bar's colours.
    if (key != kEsc) {
      const WindowRecord& w = list.window;
      WriteStringAt(w.Row + list.BarRow, w.Column + 2, list.Shown(list.SelectedLine), attr);
    }
  } while (key != kEnter && key != kEsc);

  return key == kEsc ? 0 : static_cast<std::uint16_t>(list.SelectedLine);
}

}  // namespace winlib
