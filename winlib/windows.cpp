#include "winlib/windows.h"

#include <cstddef>
#include <new>

#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/runtime.h"
#include "winlib/cells.h"
#include "winlib/console.h"
#include "winlib/menu.h"

namespace winlib {
namespace {

struct WindowState {
  // Entry 0 is the base window; 1..WindowCount the open windows, top last.
  WindowRecord* WindowStack[kMaxWindows + 1] = {};
  // Parallel to WindowStack: the cells each open window covered.
  std::uint8_t* SaveBuffers[kMaxWindows + 1] = {};
  int WindowCount = 0;
  pc::ExitProc SavedExitProc = nullptr;
};

WindowState windows;

// The records and buffers are the library's own and live from opening to
// closing; a failed allocation is the heap-overflow run-time error.
WindowRecord* NewRecord() {
  auto* record = new (std::nothrow) WindowRecord{};
  if (record == nullptr) pc::RunError(203);
  return record;
}

std::uint8_t* NewBuffer(long long bytes) {
  auto* buffer = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes > 0 ? bytes : 1)];
  if (buffer == nullptr) pc::RunError(203);
  return buffer;
}

// Before the start-up, and after the exit handler has given the records
// back, the text operations address a full-screen base window.
WindowRecord& Entry(int index) {
  static WindowRecord fallback;
  if (windows.WindowStack[index] != nullptr) return *windows.WindowStack[index];
  fallback = WindowRecord{1, 25, 1, 80, 0x07, 0, 0, 0, 1, 1};
  return fallback;
}

void ReleaseAll() {
  for (int i = 0; i <= kMaxWindows; ++i) {
    delete windows.WindowStack[i];
    delete[] windows.SaveBuffers[i];
    windows.WindowStack[i] = nullptr;
    windows.SaveBuffers[i] = nullptr;
  }
  windows.WindowCount = 0;
}

}  // namespace

int WindowCount() { return windows.WindowCount; }

const WindowRecord& TopWindow() { return Entry(windows.WindowCount); }

void OpenWindow(const Box& wanted) {
  if (windows.WindowCount >= kMaxWindows) pc::RunError(kWindowStackError);
  // The record keeps 16-bit numbers; the box is drawn, saved and later
  // restored from exactly those, so the three always agree.
  Box box = wanted;
  box.row = static_cast<std::int16_t>(box.row);
  box.column = static_cast<std::int16_t>(box.column);
  box.height = static_cast<std::int16_t>(box.height);
  box.width = static_cast<std::int16_t>(box.width);
  box.shadow = static_cast<std::int16_t>(box.shadow);
  const int row = box.row, column = box.column, height = box.height, width = box.width;

  // Any shadow value other than 0 makes DrawBox save the widened region, so
  // the buffer is sized for that whatever the sign of the value.
  const long long bytes = BoxSaveBytes(height, width, box.shadow);

  WindowRecord& below = Entry(windows.WindowCount);
  below.CursorX = static_cast<std::int16_t>(CursorColumn());
  below.CursorY = static_cast<std::int16_t>(CursorRow());

  // Each block goes into the new entry's slot as soon as it is taken, so
  // that a heap overflow on the buffer leaves the record where the exit
  // handler gives it back.
  const int entry = windows.WindowCount + 1;
  WindowRecord* record = windows.WindowStack[entry] = NewRecord();
  record->Row = static_cast<std::int16_t>(row);
  record->Column = static_cast<std::int16_t>(column);
  record->Height = static_cast<std::int16_t>(height);
  record->Width = static_cast<std::int16_t>(width);
  record->InteriorAttr = static_cast<std::int16_t>(box.interior_attr);
  record->FrameAttr = static_cast<std::int16_t>(box.frame_attr);
  record->Style = static_cast<std::int16_t>(box.style);
  record->Shadow = static_cast<std::int16_t>(box.shadow);
  std::uint8_t* buffer = windows.SaveBuffers[entry] = NewBuffer(bytes);
  windows.WindowCount = entry;

  DrawBox(box, buffer);
  SetTextWindow(column + 1, row + 1, column + width - 2, row + height - 2);
  SetCurrentAttr(box.interior_attr);
  MoveCursor(1, 1);
}

void CloseWindow() {
  if (windows.WindowCount <= 0) pc::RunError(kWindowStackError);

  WindowRecord*& record = windows.WindowStack[windows.WindowCount];
  std::uint8_t*& buffer = windows.SaveBuffers[windows.WindowCount];
  RestoreRect(record->Row, record->Column, record->Height, record->Width, record->Shadow, buffer);
  delete[] buffer;
  delete record;
  buffer = nullptr;
  record = nullptr;
  --windows.WindowCount;

  const WindowRecord& p = Entry(windows.WindowCount);
  if (windows.WindowCount == 0) {
    SetTextWindow(p.Column, p.Row, p.Width, p.Height);
  } else {
    SetTextWindow(p.Column + 1, p.Row + 1, p.Column + p.Width - 2, p.Row + p.Height - 2);
  }
  SetCurrentAttr(p.InteriorAttr);
  MoveCursor(p.CursorX, p.CursorY);
}

void DrawFrame(const Box& box) { DrawBox(box, nullptr); }

void WriteOnFrame(int position, int attr, std::string_view text) {
  const WindowRecord& r = TopWindow();
  const int n = static_cast<int>(text.size());
  const int top = r.Row;
  const int bottom = r.Row + r.Height - 1;
  const int left = r.Column + 2;
  const int right = r.Column + r.Width - n - 2;
  switch (position) {
    case 1:
      WriteStringAt(top, left, text, attr);
      break;
    case 2:
      WriteCentered(top, r.Column, r.Column + r.Width, text, attr);
      break;
    case 3:
      WriteStringAt(top, right, text, attr);
      break;
    case 4:
      WriteStringAt(bottom, left, text, attr);
      break;
    case 5:
      WriteCentered(bottom, r.Column, r.Column + r.Width, text, attr);
      break;
    case 6:
      WriteStringAt(bottom, right, text, attr);
      break;
    default:
      break;
  }
}

void WriteInWindow(int row_offset, int column_offset, std::string_view text) {
  const WindowRecord& r = TopWindow();
  WriteStringAt(r.Row + row_offset, r.Column + column_offset, text, r.InteriorAttr);
}

void WriteCentered(int row, int left, int right, std::string_view text, int attr) {
  const int n = static_cast<int>(text.size());
  WriteStringAt(row, left + (right - left) / 2 - n / 2, text, attr);
}

void WriteCenteredInWindow(int row_offset, std::string_view text) {
  const WindowRecord& r = TopWindow();
  WriteCentered(r.Row + row_offset, r.Column, r.Column + r.Width, text, r.InteriorAttr);
}

void SetCursorShape(std::uint8_t start, std::uint8_t end) {
  pc::Regs r;
  r.ax = 0x0100;
  r.cx = static_cast<std::uint16_t>((start << 8) | end);
  pc::Int10(r);
}

void HideCursor() { SetCursorShape(0x20, 0x00); }

void ShowCursor() {
  if (VideoMode() == 7) {
    SetCursorShape(0x0B, 0x0C);
  } else {
    SetCursorShape(0x06, 0x07);
  }
}

bool FileExists(std::string_view name) {
  return pc::dos::FindFirstEntry(name, pc::dos::kAttrArchive) == pc::dos::kOk;
}

int DetectAdapter() {
  pc::Regs r;
  r.ax = 0x1C00;
  r.cx = 0x0007;  // every state
  pc::Int10(r);
  if (r.al() == 0x1C) return kAdapterVga;

  r = pc::Regs{};
  r.ax = 0x1200;
  r.bx = 0x0032;
  pc::Int10(r);
  if (r.al() == 0x12) return kAdapterMcga;

  r = pc::Regs{};
  r.ax = 0x1200;
  r.bx = 0xFF10;
  r.cx = 0xFFFF;
  pc::Int10(r);
  if (r.cx == 0xFFFF) return VideoMode() == 7 ? kAdapterMono : kAdapterCga;
  return r.bh() == 0 ? kAdapterEga : kAdapterMono;
}

void InitWindows() {
  SetDirectOutput(true);

  // A machine started afresh (as every test does) may find records of an
  // earlier run that never reached its exit chain.
  ReleaseAll();
  windows.SavedExitProc = pc::GetExitProc();
  pc::SetExitProc(WindowExitHandler);

  const TextRect text = TextWindow();
  WindowRecord* base = NewRecord();
  base->Row = static_cast<std::int16_t>(text.top);
  base->Column = static_cast<std::int16_t>(text.left);
  base->Height = static_cast<std::int16_t>(text.bottom);
  base->Width = static_cast<std::int16_t>(text.right);
  base->InteriorAttr = CurrentAttr();
  base->CursorX = static_cast<std::int16_t>(CursorColumn());
  base->CursorY = static_cast<std::int16_t>(CursorRow());
  windows.WindowStack[0] = base;

  ExplodeDelay = 500;
  MenuSideExit = false;
  MenuSideDirection = 0;
  MouseSensitivity = 0;
  MousePresent = DetectMouse();
  if (MousePresent) MouseSensitivity = 1;
}

void WindowExitHandler() {
  // Every record and buffer still held is given back, not only the top
  // record: windows left open by a run-time error or a break are not closed
  // (the screen stays as it is), but their memory does not outlive the run.
  ReleaseAll();
  pc::SetExitProc(windows.SavedExitProc);
}

}  // namespace winlib
