#include "pc/memory.h"

#include "pc/machine_state.h"

namespace pc {

namespace {
std::size_t Linear(std::uint16_t segment, std::uint16_t offset) {
  return static_cast<std::size_t>(segment) * 16 + offset;
}
}  // namespace

std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) {
  return Machine().memory[Linear(segment, offset)];
}

std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset) {
  return static_cast<std::uint16_t>(PeekByte(segment, offset) |
                                    PeekByte(segment, static_cast<std::uint16_t>(offset + 1)) << 8);
}

void PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  Machine().memory[Linear(segment, offset)] = value;
}

void PokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  PokeByte(segment, offset, static_cast<std::uint8_t>(value & 0xFF));
  PokeByte(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
}

const std::uint8_t* DisplayedCells() {
  std::uint16_t segment = PeekByte(kBiosDataSegment, kBiosVideoMode) == 7 ? kMonoSegment : kColorSegment;
  return Machine().memory.get() + Linear(segment, 0);
}

std::uint8_t InPort(std::uint16_t port) {
  if (port == 0x3DA || port == 0x3BA) return 0x09;  // display enable off, vertical retrace
  return 0xFF;
}

}  // namespace pc
