/*
 * Stores characters and attributes straight into text-mode video memory, using the segment, width
 * and status port that GetVideoInfo reads from the BIOS data area. The cell, string and rectangle
 * primitives wait for a display retrace before storing; the rectangle ones do it row by row
 * through EachRow. DrawBox loads the shared BoxWork record with the box's 0-based edges, border
 * characters, attributes and delay. It then saves the cells the box and shadow will cover, grows
 * the box through ExplodeBox if asked, paints the final frame with PaintFrame and adds the shadow.
 * RestoreRect puts a saved region back when given the same position, size and shadow.
 */
#include "winlib/cells.h"

#include <algorithm>

#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/runtime.h"

namespace winlib {

// Copied into BoxWork by every DrawBox, so a change takes effect from the next box drawn.
std::uint16_t ExplodeDelay = 500;

namespace {

// Status ports of the monochrome and colour adapters: bit 3 of the status byte is the vertical
// retrace, bit 0 is set while the display is not drawing.
constexpr std::uint16_t kColorStatusPort = 0x3DA;
constexpr std::uint16_t kMonoStatusPort = 0x3BA;
constexpr std::uint8_t kRetraceVertical = 0x08;
constexpr std::uint8_t kDisplayNotDrawing = 0x01;

// The scratch record of DrawBox and PaintFrame. Edges are 0-based columns and
// rows; the corner offsets are byte offsets into the screen.
struct BoxWorkRecord {
  std::uint8_t left = 0, top = 0, right = 0, bottom = 0;
  std::uint8_t target_left = 0, target_top = 0, target_right = 0, target_bottom = 0;
  // Byte offsets of the four corners, worked out afresh by PaintFrame from the edges.
  std::uint16_t top_left = 0, top_right = 0, bottom_left = 0, bottom_right = 0;
  std::uint8_t frame_attr = 0;
  std::uint8_t interior_attr = 0;
  // The six border characters, indexed by BorderPart.
  std::uint8_t chars[6] = {};
  // Busy-wait count before each explosion step, copied from ExplodeDelay.
  std::uint16_t delay = 0;
};

// One record shared by DrawBox, ExplodeBox and PaintFrame; each DrawBox sets every field before
// PaintFrame reads it, so nothing carries over from an earlier box.
BoxWorkRecord BoxWork;

// Indexes into BoxWork.chars, in the order of the columns of BorderStyles.
enum BorderPart { kTopLeft, kTopRight, kBottomLeft, kBottomRight, kVertical, kHorizontal };

// A 1-based row and column become a byte offset, two bytes per cell: row 2, column 3 on an
// 80-column screen gives ((1 * 80) + 2) * 2 = 164.
std::uint16_t CellOffset(int row, int column, int columns) {
  return static_cast<std::uint16_t>(((row - 1) * columns + (column - 1)) * 2);
}

// Character byte at the offset, attribute in the byte after it; there is no retrace wait here, so
// callers make their own.
void StoreCell(std::uint16_t segment, std::uint16_t offset, int character, int attr) {
  pc::PokeByte(segment, offset, static_cast<std::uint8_t>(character));
  pc::PokeByte(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(attr));
}

// Draws the border of the current box in BoxWork and blanks its interior.
void PaintFrame() {
  const int columns = GetVideoInfo().columns;
  // BoxWork edges are 0-based, hence the + 1 for the 1-based CellOffset.
  BoxWork.top_left = CellOffset(BoxWork.top + 1, BoxWork.left + 1, columns);
  BoxWork.top_right = CellOffset(BoxWork.top + 1, BoxWork.right + 1, columns);
  BoxWork.bottom_left = CellOffset(BoxWork.bottom + 1, BoxWork.left + 1, columns);
  BoxWork.bottom_right = CellOffset(BoxWork.bottom + 1, BoxWork.right + 1, columns);

  const std::uint8_t f = BoxWork.frame_attr;
  // Corners and sides go through PutCell one cell at a time, which on a colour screen waits for a
  // retrace before each store.
  PutCell(BoxWork.bottom_right, BoxWork.chars[kBottomRight], f);
  PutCell(BoxWork.bottom_left, BoxWork.chars[kBottomLeft], f);
  PutCell(BoxWork.top_right, BoxWork.chars[kTopRight], f);
  PutCell(BoxWork.top_left, BoxWork.chars[kTopLeft], f);

  // The sides run strictly between the corners, so a box two cells wide gets no horizontal side
  // cells. Each step adds 2 bytes per column, or columns * 2 bytes per row, to the corner's
  // offset.
  for (int x = BoxWork.left + 1; x < BoxWork.right; ++x) {
    PutCell(BoxWork.top_left + (x - BoxWork.left) * 2, BoxWork.chars[kHorizontal], f);
  }
  for (int x = BoxWork.left + 1; x < BoxWork.right; ++x) {
    PutCell(BoxWork.bottom_left + (x - BoxWork.left) * 2, BoxWork.chars[kHorizontal], f);
  }
  for (int y = BoxWork.top + 1; y < BoxWork.bottom; ++y) {
    PutCell(BoxWork.top_left + (y - BoxWork.top) * columns * 2, BoxWork.chars[kVertical], f);
  }
  for (int y = BoxWork.top + 1; y < BoxWork.bottom; ++y) {
    PutCell(BoxWork.top_right + (y - BoxWork.top) * columns * 2, BoxWork.chars[kVertical], f);
  }

  // The interior starts one cell inside the frame: 0-based top + 1 is 1-based top + 2. With left 4
  // and right 9 it covers 4 columns, 1-based 6 to 9. A box narrower or lower than three cells
  // gives a count of zero or less, and FillCells then stores nothing.
  FillCells(BoxWork.top + 2, BoxWork.left + 2, BoxWork.bottom - BoxWork.top - 1,
            BoxWork.right - BoxWork.left - 1, ' ', BoxWork.interior_attr);
}

// Block characters for shadow kinds 3 to 10, two kinds per character, the same bytes as border
// styles 5 to 8. DrawShadow never asks for kinds 1 and 2.
std::uint8_t ShadowChar(int kind) {
  switch (kind) {
    case 3:
    case 4:
      return 0xDB;
    case 5:
    case 6:
      return 0xB0;
    case 7:
    case 8:
      return 0xB1;
    case 9:
    case 10:
      return 0xB2;
    default:
      return 0x20;
  }
}

// Odd kinds put the shadow on the left, even kinds on the right.
bool OddShadow(int shadow) { return (shadow & 1) != 0; }

// The rectangle primitives go through their rows one burst at a time: a
// retrace wait with interrupts off, the row's stores (store_row gets the
// screen segment and the offset of the row's first cell), interrupts on
// again, so that the machine is never held for more than one row.
template <typename StoreRow>
void EachRow(int row, int column, int rows, StoreRow store_row) {
  // The video state is read once, so every row of one call goes to the same segment and port.
  const VideoInfo video = GetVideoInfo();
  std::uint16_t offset = CellOffset(row, column, video.columns);
  for (int y = 0; y < rows; ++y) {
    pc::DisableInterrupts();
    RetraceWait(video.status_port);
    store_row(video.segment, offset);
    pc::EnableInterrupts();
    // The next row lies one screen width of two-byte cells further on.
    offset = static_cast<std::uint16_t>(offset + video.columns * 2);
  }
}

// Grows the current box from the 3 x 3 cells around the target's centre
// (the right or lower of the two middle cells when the size is even) until
// it stands at the target, a busy-wait before each step.
void ExplodeBox() {
  // Example: target columns 10 to 29 give 29 - 19 / 2 = 20, the right of the middle pair 19 and
  // 20, so the start spans columns 19 to 21.
  const int centre_x = BoxWork.target_right - (BoxWork.target_right - BoxWork.target_left) / 2;
  const int centre_y = BoxWork.target_bottom - (BoxWork.target_bottom - BoxWork.target_top) / 2;
  int left = centre_x - 1, right = centre_x + 1;
  int top = centre_y - 1, bottom = centre_y + 1;
  // The 3 x 3 start is never painted itself; the first paint is already one step out. Each step
  // widens by three columns and one row on each side, clamped at the target, so columns 19-21
  // become 16-24, 13-27, then 10-29. The loop ends once all four edges match. A box smaller than 3
  // x 3 is clamped to its target on the first step.
  do {
    pc::BusyWait(BoxWork.delay);
    left = std::max(left - 3, static_cast<int>(BoxWork.target_left));
    right = std::min(right + 3, static_cast<int>(BoxWork.target_right));
    top = std::max(top - 1, static_cast<int>(BoxWork.target_top));
    bottom = std::min(bottom + 1, static_cast<int>(BoxWork.target_bottom));
    BoxWork.left = static_cast<std::uint8_t>(left);
    BoxWork.right = static_cast<std::uint8_t>(right);
    BoxWork.top = static_cast<std::uint8_t>(top);
    BoxWork.bottom = static_cast<std::uint8_t>(bottom);
    PaintFrame();
  } while (left != BoxWork.target_left || right != BoxWork.target_right || top != BoxWork.target_top ||
           bottom != BoxWork.target_bottom);
}

// The side strip is two columns wide and height rows high, starting one row below the box top. The
// bottom strip runs width columns along the row just below the box. On the right it starts two
// columns in from the box's left edge; on the left it starts two columns left of the box.
void DrawShadow(int row, int column, int height, int width, int shadow_attr, int shadow) {
  const bool odd = OddShadow(shadow);
  const int side_column = odd ? column - 2 : column + width;
  const int bottom_column = odd ? column - 2 : column + 2;
  // Kinds 1 and 2 only recolour the cells and keep the characters already there; the other kinds
  // overwrite them with a block character.
  if (shadow == 1 || shadow == 2) {
    SetCellAttrs(row + 1, side_column, height, 2, shadow_attr);
    SetCellAttrs(row + height, bottom_column, 1, width, shadow_attr);
  } else {
    const std::uint8_t block = ShadowChar(shadow);
    FillCells(row + 1, side_column, height, 2, block, shadow_attr);
    FillCells(row + height, bottom_column, 1, width, block, shadow_attr);
  }
}

}  // namespace

VideoInfo GetVideoInfo() {
  VideoInfo info;
  info.mode = pc::PeekByte(pc::kBiosDataSegment, pc::kBiosVideoMode);
  info.columns = pc::PeekByte(pc::kBiosDataSegment, pc::kBiosColumns);
  // Mode 7 is the monochrome text mode; any other mode is taken to use the colour segment and
  // port.
  if (info.mode == 7) {
    info.segment = pc::kMonoSegment;
    info.status_port = kMonoStatusPort;
  } else {
    info.segment = pc::kColorSegment;
    info.status_port = kColorStatusPort;
  }
  return info;
}

void RetraceWait(std::uint16_t port) {
  // Returns at once during a vertical retrace. Otherwise it polls until it sees the display
  // drawing, then waits until the display stops drawing again.
  for (;;) {
    const std::uint8_t status = pc::InPort(port);
    if (status & kRetraceVertical) return;
    // A retrace already under way may end before the stores are done: wait
    // for the display to draw again, then for the next retrace to begin.
    if (!(status & kDisplayNotDrawing)) break;
  }
  while (!(pc::InPort(port) & kDisplayNotDrawing)) {
  }
}

// Only the colour segment waits for a retrace, and the wait comes before interrupts go off; on the
// monochrome segment the store happens at once. The offset is absolute, as CellOffset returns it.
void PutCell(int offset, int character, int attr) {
  const VideoInfo video = GetVideoInfo();
  const auto at = static_cast<std::uint16_t>(offset);
  if (video.segment == pc::kColorSegment) {
    RetraceWait(kColorStatusPort);
    pc::DisableInterrupts();
    StoreCell(video.segment, at, character, attr);
    pc::EnableInterrupts();
  } else {
    StoreCell(video.segment, at, character, attr);
  }
}

// A single retrace wait and one interrupts-off stretch cover the whole string, which takes one
// attribute for every character. An empty string returns before touching the screen.
void WriteStringAt(int row, int column, std::string_view text, int attr) {
  if (text.empty()) return;
  const VideoInfo video = GetVideoInfo();
  std::uint16_t offset = CellOffset(row, column, video.columns);
  pc::DisableInterrupts();
  RetraceWait(video.status_port);
  pc::StoreCells(video.segment, offset, text, static_cast<std::uint8_t>(attr));
  pc::EnableInterrupts();
}

void FillCells(int row, int column, int rows, int columns, int character, int attr) {
  EachRow(row, column, rows, [&](std::uint16_t segment, std::uint16_t offset) {
    for (int x = 0; x < columns; ++x) StoreCell(segment, static_cast<std::uint16_t>(offset + x * 2), character, attr);
  });
}

// Starts at the attribute byte of the row's first cell, so the characters stay as they are.
void SetCellAttrs(int row, int column, int rows, int columns, int attr) {
  EachRow(row, column, rows, [&](std::uint16_t segment, std::uint16_t offset) {
    pc::FillBytes(segment, static_cast<std::uint16_t>(offset + 1), columns, 2, static_cast<std::uint8_t>(attr));
  });
}

// Copies character and attribute bytes alike, so the buffer needs columns * 2 bytes for each row.
void SaveRect(int row, int column, int rows, int columns, std::uint8_t* buffer) {
  EachRow(row, column, rows, [&](std::uint16_t segment, std::uint16_t offset) {
    for (int x = 0; x < columns * 2; ++x) *buffer++ = pc::PeekByte(segment, static_cast<std::uint16_t>(offset + x));
  });
}

// Enlarges the rectangle exactly as DrawBox does when it saves, so the same row, column, size and
// shadow bring back what was saved. Any nonzero shadow counts, even a kind above 10 that drew
// none.
void RestoreRect(int row, int column, int rows, int columns, int shadow, const std::uint8_t* buffer) {
  if (shadow != 0) {
    ++rows;
    columns += 2;
    if (OddShadow(shadow)) column -= 2;
  }
  EachRow(row, column, rows, [&](std::uint16_t segment, std::uint16_t offset) {
    for (int x = 0; x < columns * 2; ++x) pc::PokeByte(segment, static_cast<std::uint16_t>(offset + x), *buffer++);
  });
}

// Example: height 5 and width 20 with a shadow need 6 * 22 * 2 = 264 bytes, without one 200. Zero
// or negative sizes need nothing, and long long keeps the product of large sizes from wrapping.
long long BoxSaveBytes(int height, int width, int shadow) {
  long long rows = height, columns = width;
  if (shadow != 0) {
    rows += 1;
    columns += 2;
  }
  if (rows <= 0 || columns <= 0) return 0;
  return rows * columns * 2;
}

void DrawBox(const Box& box, std::uint8_t* buffer) {
  const int row = box.row, column = box.column, height = box.height, width = box.width, shadow = box.shadow;
  const int style = static_cast<int>(box.style);
  // Reading a border past the end of the table would draw whatever lies
  // beyond it; a range-check error names the fault instead.
  if (style < 0 || style >= kBorderStyleCount) pc::RunError(201);

  // The border characters are copied in, so BorderStyles is read only here.
  for (int i = 0; i < 6; ++i) BoxWork.chars[i] = BorderStyles[style][i];
  BoxWork.delay = ExplodeDelay;
  // Targets are the 0-based frame edges: column 10 with width 20 gives columns 9 to 28.
  BoxWork.target_left = static_cast<std::uint8_t>(column - 1);
  BoxWork.target_top = static_cast<std::uint8_t>(row - 1);
  BoxWork.target_right = static_cast<std::uint8_t>(column + width - 2);
  BoxWork.target_bottom = static_cast<std::uint8_t>(row + height - 2);
  BoxWork.frame_attr = static_cast<std::uint8_t>(box.frame_attr);
  BoxWork.interior_attr = static_cast<std::uint8_t>(box.interior_attr);

  // The save comes before any drawing, so the buffer holds what the screen showed. With a shadow
  // the region is one row taller and two columns wider, and shifted two columns left for odd
  // kinds, which covers both shadow strips.
  if (buffer != nullptr) {
    if (shadow == 0) {
      SaveRect(row, column, height, width, buffer);
    } else {
      SaveRect(row, OddShadow(shadow) ? column - 2 : column, height + 1, width + 2, buffer);
    }
  }

  if (box.explode) ExplodeBox();

  // The final paint runs whether or not the box exploded; after an explosion it draws the same
  // frame once more.
  BoxWork.left = BoxWork.target_left;
  BoxWork.top = BoxWork.target_top;
  BoxWork.right = BoxWork.target_right;
  BoxWork.bottom = BoxWork.target_bottom;
  PaintFrame();

  // Kinds above 10 still widen the save region but draw no shadow.
  if (shadow >= 1 && shadow <= 10) DrawShadow(row, column, height, width, box.shadow_attr, shadow);
}

// Bit 4 of the foreground moves to bit 7, the blink bit: MakeAttr(20, 1) = 4 + 128 + 16 = 148.
int MakeAttr(int foreground, int background) {
  return (foreground & 15) + (foreground & 16) * 8 + background * 16;
}

}  // namespace winlib
