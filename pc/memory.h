// The PC's memory as the programs see it: one megabyte addressed as
// segment:offset. The regions that mean something here are the interrupt
// vector table (segment 0), the BIOS data area (segment 40h) and the text
// screens (B000h monochrome, B800h colour). Offsets are 16-bit, so a store can
// never leave its 64 KiB segment, whatever a caller computes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pc {

constexpr std::uint16_t kMonoSegment = 0xB000;
constexpr std::uint16_t kColorSegment = 0xB800;
constexpr std::uint16_t kBiosDataSegment = 0x0040;

// BIOS data area offsets.
constexpr std::uint16_t kBiosEquipment = 0x0010;  // word
constexpr std::uint16_t kBiosVideoMode = 0x0049;  // byte
constexpr std::uint16_t kBiosColumns = 0x004A;    // word

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
constexpr int kScreenBytes = kScreenRows * kScreenColumns * 2;

namespace detail {
// The machine's memory, kept at hand: every cell the programs store comes
// through here.
extern std::uint8_t* memory;
std::uint8_t* AttachMemory();
inline std::uint8_t* At(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t* base = memory != nullptr ? memory : AttachMemory();
  return base + static_cast<std::size_t>(segment) * 16 + offset;
}
}  // namespace detail

inline std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) { return *detail::At(segment, offset); }
inline void PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  *detail::At(segment, offset) = value;
}
inline std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset) {
  return static_cast<std::uint16_t>(PeekByte(segment, offset) |
                                    PeekByte(segment, static_cast<std::uint16_t>(offset + 1)) << 8);
}
inline void PokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  PokeByte(segment, offset, static_cast<std::uint8_t>(value & 0xFF));
  PokeByte(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
}

// Sets `count` bytes `step` apart from segment:offset on to `value`, each
// offset wrapping within the segment as a store of its own would: a column
// of attributes, a row of blanks.
inline void FillBytes(std::uint16_t segment, std::uint16_t offset, int count, int step, std::uint8_t value) {
  std::uint8_t* const base = detail::At(segment, 0);  // held: a store could otherwise alias the pointer
  if (count > 0 && step > 0 && offset + static_cast<long>(count - 1) * step <= 0xFFFF) {
    std::uint8_t* at = base + offset;  // no offset wraps on the way
    int k = 0;
    if (step == 2) {  // a column of attributes or characters: four cells a turn
      for (; k + 4 <= count; k += 4, at += 8) {
        at[0] = value;
        at[2] = value;
        at[4] = value;
        at[6] = value;
      }
    }
    for (; k < count; ++k, at += step) *at = value;
    return;
  }
  for (int k = 0; k < count; ++k) base[static_cast<std::uint16_t>(offset + k * step)] = value;
}

// Stores the characters of `text` in the cells from segment:offset on, each
// with attribute `attr`, the offsets wrapping within the segment as single
// stores would.
// Stores `count` cells of `character` in `attr` from `offset` on, wrapping
// within the segment as the machine's stores would.
inline void RepeatCell(std::uint16_t segment, std::uint16_t offset, int count, std::uint8_t character,
                       std::uint8_t attr) {
  std::uint8_t* const base = detail::At(segment, 0);  // held: a store could otherwise alias the pointer
  if (count > 0 && offset + 2L * count <= 0x10000) {
    std::uint8_t* const at = base + offset;  // no offset wraps on the way
    for (int k = 0; k < count; ++k) {
      at[2 * k] = character;
      at[2 * k + 1] = attr;
    }
    return;
  }
  FillBytes(segment, offset, count, 2, character);
  FillBytes(segment, static_cast<std::uint16_t>(offset + 1), count, 2, attr);
}

inline void StoreCells(std::uint16_t segment, std::uint16_t offset, std::string_view text, std::uint8_t attr) {
  std::uint8_t* const base = detail::At(segment, 0);  // held: a store could otherwise alias the pointer
  if (offset + 2 * text.size() <= 0x10000) {
    std::uint8_t* at = base + offset;  // no offset wraps on the way
    for (char c : text) {
      at[0] = static_cast<std::uint8_t>(c);
      at[1] = attr;
      at += 2;
    }
    return;
  }
  for (char c : text) {
    base[offset] = static_cast<std::uint8_t>(c);
    base[static_cast<std::uint16_t>(offset + 1)] = attr;
    offset = static_cast<std::uint16_t>(offset + 2);
  }
}

// The segment of the adapter in use, by the video mode in the BIOS data:
// B000h in mode 7, B800h otherwise.
std::uint16_t ScreenSegment();
// The 4000 bytes of its display page 0: what the screen shows.
const std::uint8_t* DisplayedCells();

// Display status port (3DAh colour, 3BAh monochrome). There is no beam to
// wait for here: the port always reads "vertical retrace under way" (bits 0
// and 3 set), so every retrace wait ends at once.
std::uint8_t InPort(std::uint16_t port);

// Interrupts are never delivered in the middle of a store here; these keep
// the shape of the routines that must bracket their stores with them.
inline void DisableInterrupts() {}
inline void EnableInterrupts() {}

}  // namespace pc
