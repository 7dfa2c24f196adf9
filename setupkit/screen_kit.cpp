#include "setupkit/screen_kit.h"

#include "pc/bios.h"
#include "pc/memory.h"
#include "pc/mouse.h"
#include "winlib/cells.h"
#include "winlib/console.h"

namespace setupkit {
namespace {

ScreenKitState kit;

constexpr int kRowBytes = 160;  // fixed pitch: 80 cells a row
constexpr std::uint16_t kCgaStatusPort = 0x3DA;
constexpr std::uint8_t kBlank = 0x20;

std::uint16_t CellOffset(int column, int row) {
  return static_cast<std::uint16_t>(kit.ScreenBase + (row - 1) * kRowBytes + (column - 1) * 2);
}

// A CGA shows snow when video memory is written while the beam draws, so
// each store waits for the start of a retrace: the same wait the window
// library does before its bursts, here before every single store.
void StoreByte(std::uint16_t offset, std::uint8_t value) {
  if (kit.SnowCheck) {
    pc::DisableInterrupts();
    winlib::RetraceWait(kCgaStatusPort);
    pc::PokeByte(kit.VideoSegment, offset, value);
    pc::EnableInterrupts();
  } else {
    pc::PokeByte(kit.VideoSegment, offset, value);
  }
}

// Character and attribute go in as one 16-bit store, so a CGA waits once.
void StoreCell(std::uint16_t offset, std::uint8_t character, std::uint8_t attr) {
  const auto word = static_cast<std::uint16_t>(attr << 8 | character);
  if (kit.SnowCheck) {
    pc::DisableInterrupts();
    winlib::RetraceWait(kCgaStatusPort);
    pc::PokeWord(kit.VideoSegment, offset, word);
    pc::EnableInterrupts();
  } else {
    pc::PokeWord(kit.VideoSegment, offset, word);
  }
}

}  // namespace

const ScreenKitState& ScreenKit() { return kit; }

pc::CountedString<80> RepeatChar(int count, int character) {
  pc::CountedString<80> text;
  if (count <= 0) return text;
  if (count > 80) count = 1;
  text.Assign(std::string(static_cast<std::size_t>(count), static_cast<char>(character)));
  return text;
}

void WriteChars(int column, int row, std::string_view text) {
  std::uint16_t offset = CellOffset(column, row);
  for (char c : text) {
    StoreByte(offset, static_cast<std::uint8_t>(c));
    offset = static_cast<std::uint16_t>(offset + 2);
  }
}

void WriteCharsAttr(int column, int row, int attr, std::string_view text) {
  std::uint16_t offset = CellOffset(column, row);
  for (char c : text) {
    StoreCell(offset, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(attr));
    offset = static_cast<std::uint16_t>(offset + 2);
  }
}

void WriteAttrs(int column, int row, int attr, int count) {
  std::uint16_t offset = static_cast<std::uint16_t>(CellOffset(column, row) + 1);
  for (int i = 0; i < count; ++i) {
    StoreByte(offset, static_cast<std::uint8_t>(attr));
    offset = static_cast<std::uint16_t>(offset + 2);
  }
}

void FillAttrBox(int left, int top, int right, int bottom, int foreground, int background) {
  const std::uint8_t attr = ComposeAttr(foreground, background);
  for (int row = top; row <= bottom; ++row) WriteAttrs(left, row, attr, right - left + 1);
}

void FillBox(int left, int top, int right, int bottom, int foreground, int background, int character) {
  FillAttrBox(left, top, right, bottom, foreground, background);
  const pc::CountedString<80> line = RepeatChar(right - left + 1, character);
  for (int row = top; row <= bottom; ++row) WriteChars(left, row, line);
}

void ClearBox(int left, int top, int right, int bottom, int foreground, int background) {
  if (right > 80) right = 80;
  const std::uint8_t attr = ComposeAttr(foreground, background);
  for (int row = top; row <= bottom; ++row) WriteCharsAttr(left, row, attr, RepeatChar(right - left + 1, kBlank));
}

void PlaceCursor(int column, int row) { winlib::MoveCursor(column, row); }

bool IsEgaClass() {
  pc::Regs vga;  // video state buffer size, all states: only a VGA knows it
  vga.ax = 0x1C00;
  vga.cx = 7;
  pc::Int10(vga);
  if (vga.al() == 0x1C) return true;

  pc::Regs mcga;  // video addressing, enable: MCGA and VGA
  mcga.ax = 0x1200;
  mcga.bx = 0x0032;
  pc::Int10(mcga);
  if (mcga.al() == 0x12) return true;

  pc::Regs ega;  // EGA information: an EGA fills in CX
  ega.ax = 0x1200;
  ega.bx = 0x0010;
  ega.cx = 0xFFFF;
  pc::Int10(ega);
  return ega.cx != 0xFFFF;
}

void InitScreenKit() {
  kit = ScreenKitState{};
  pc::Regs r;
  r.ax = 0x0F00;
  pc::Int10(r);
  if (r.al() == 7) {
    kit.VideoSegment = pc::kMonoSegment;
    kit.SnowCheck = false;
  } else {
    kit.VideoSegment = pc::kColorSegment;
    kit.SnowCheck = !IsEgaClass();
  }
  kit.ScreenBase = 0;
}

void ResetMouseDriver() {
  // Whether the mouse is used is the window library's own decision; the
  // reset only brings a hooked-in driver to a known state.
  if (pc::PeekWord(0, pc::kMouseVectorOffset) == 0) return;
  pc::Regs r;
  r.ax = 0x0000;
  pc::Int33(r);
}

}  // namespace setupkit
