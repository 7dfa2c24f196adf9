/*
 * Ties the programs' segment:offset memory to the machine state, picks the screen segment from the
 * BIOS video mode and answers port reads.
 */
#include "pc/memory.h"

#include "pc/machine_state.h"

namespace pc {

namespace detail {
std::uint8_t* memory = nullptr;
// Creates the machine state on first use, so a store made before ResetMachine still lands in
// zeroed memory.
std::uint8_t* AttachMemory() { return memory = Machine().memory.get(); }
}  // namespace detail

std::uint16_t ScreenSegment() {
  return PeekByte(kBiosDataSegment, kBiosVideoMode) == 7 ? kMonoSegment : kColorSegment;
}

const std::uint8_t* DisplayedCells() { return detail::At(ScreenSegment(), 0); }

std::uint8_t InPort(std::uint16_t port) {
  if (port == 0x3DA || port == 0x3BA) return 0x09;  // display enable off, vertical retrace
  return 0xFF;
}

}  // namespace pc
