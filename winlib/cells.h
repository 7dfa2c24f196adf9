// Screen cells and frames: the primitives that store straight into video
// memory. Rows and columns are absolute and 1-based; nothing here clips,
// wraps or checks its arguments, except that a border style outside 0-16
// stops the program with a range-check error rather than read past the
// table.
#pragma once

#include <cstdint>
#include <string_view>

namespace winlib {

struct VideoInfo {
  std::uint16_t segment = 0;      // B000h in mode 7, B800h otherwise
  int columns = 80;               // text columns the BIOS reports
  std::uint8_t mode = 3;          // current video mode
  std::uint16_t status_port = 0;  // 3BAh in mode 7, 3DAh otherwise
};
// Read from the BIOS data area afresh on every call.
VideoInfo GetVideoInfo();

// Waits for the start of a retrace on the display status port.
void RetraceWait(std::uint16_t port);

// Stores one cell at a byte offset from the start of the screen.
void PutCell(int offset, int character, int attr);
void WriteStringAt(int row, int column, std::string_view text, int attr);
void FillCells(int row, int column, int rows, int columns, int character, int attr);
void SetCellAttrs(int row, int column, int rows, int columns, int attr);
// Buffers hold rows x columns cells, character then attribute, row after row.
void SaveRect(int row, int column, int rows, int columns, std::uint8_t* buffer);
// With shadow != 0 restores the region DrawBox saved for that shadow: one
// more row and two more columns, starting two columns further left when the
// shadow is odd.
void RestoreRect(int row, int column, int rows, int columns, int shadow, const std::uint8_t* buffer);

// Bytes a DrawBox save buffer needs for a box of that size and shadow.
long long BoxSaveBytes(int height, int width, int shadow);

// The frames a box can have: each is the row of BorderStyles of its number.
enum class FrameStyle : int {
  kBlank = 0,
  kSingle = 1,
  kDouble = 2,
  kSingleSidesDoubleEnds = 3,
  kDoubleSidesSingleEnds = 4,
  kFullBlock = 5,
  kLightShade = 6,
  kMediumShade = 7,
  kDarkShade = 8,
  kSingleTopTees = 9,
  kDoubleTopTees = 10,
  kSingleSidesDoubleEndsTopTees = 11,
  kDoubleSidesSingleEndsTopTees = 12,
  kSingleSideTees = 13,
  kDoubleSideTees = 14,
  kSingleSidesDoubleEndsSideTees = 15,
  kDoubleSidesSingleEndsSideTees = 16,
};

// A framed box: its top left cell and size (the frame included), the
// attributes of its interior and its frame, the frame's style, its shadow
// (kinds 1-10: odd kinds fall to the left, even to the right; 0 none) in
// `shadow_attr`, and whether it opens from its centre.
struct Box {
  int row = 1;
  int column = 1;
  int height = 0;
  int width = 0;
  int interior_attr = 0;
  int frame_attr = 0;
  FrameStyle style = FrameStyle::kBlank;
  int shadow_attr = 0;
  int shadow = 0;
  bool explode = false;
};

// Saves what the box will cover into `buffer` (unless it is null) and draws
// the box and its shadow.
void DrawBox(const Box& box, std::uint8_t* buffer);

// Foreground 0-15, or 16-31 for the same colours blinking; background 0-7.
int MakeAttr(int foreground, int background);

// Top-left, top-right, bottom-left, bottom-right corner, vertical side,
// horizontal side.
inline constexpr int kBorderStyleCount = 17;
inline constexpr std::uint8_t BorderStyles[kBorderStyleCount][6] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20},  //  0 blanks
    {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4},  //  1 single
    {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD},  //  2 double
    {0xD5, 0xB8, 0xD4, 0xBE, 0xB3, 0xCD},  //  3 single sides, double top and bottom
    {0xD6, 0xB7, 0xD3, 0xBD, 0xBA, 0xC4},  //  4 double sides, single top and bottom
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},  //  5 full block
    {0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0},  //  6 light shade
    {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1},  //  7 medium shade
    {0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2},  //  8 dark shade
    {0xC2, 0xC2, 0xC0, 0xD9, 0xB3, 0xC4},  //  9 single, tees at the top
    {0xCB, 0xCB, 0xC8, 0xBC, 0xBA, 0xCD},  // 10 double, tees at the top
    {0xD1, 0xD1, 0xD4, 0xBE, 0xB3, 0xCD},  // 11
    {0xD2, 0xD2, 0xD3, 0xBD, 0xBA, 0xC4},  // 12
    {0xC3, 0xB4, 0xC0, 0xD9, 0xB3, 0xC4},  // 13 single, tees at the sides
    {0xCC, 0xB9, 0xC8, 0xBC, 0xBA, 0xCD},  // 14 double, tees at the sides
    {0xC6, 0xB5, 0xD4, 0xBE, 0xB3, 0xCD},  // 15
    {0xC7, 0xB6, 0xD3, 0xBD, 0xBA, 0xC4},  // 16
};

// Busy-loop iterations waited before each step of the exploding opening.
// One iteration costs 20 microseconds here (pc::kBusyLoopMicroseconds), so
// the 500 set at start-up is 10 ms a step and the 3500 used on monochrome
// screens 70 ms.
extern std::uint16_t ExplodeDelay;

}  // namespace winlib
