// The checksum that each qlsetup program file carries of itself.
//
// The build stamps the file (stamp_main.cpp): a 16-byte section of its own,
// ".qlstamp", holds a marker and a 64-bit checksum of the whole file taken
// with the checksum field counted as zeros. At start-up the program takes the
// same checksum of its file and compares. Shared by the program and the
// stamping tool, so it knows nothing of the emulated PC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace setup {

inline constexpr char kStampSectionName[] = ".qlstamp";
inline constexpr std::size_t kStampSize = 16;
// The first half of the stamp; the checksum, little-endian, is the second.
inline constexpr std::uint8_t kStampMarker[8] = {'Q', 'L', 'S', 'T', 'A', 'M', 'P', '1'};

// Where the stamp lies in a program file (an ELF image): the start of the
// one ".qlstamp" section, which must begin with the marker. (The section
// may be longer than the stamp: a sanitizer pads the variable.)
// Nothing when the image is not one or has no such section (or several).
std::optional<std::size_t> FindStamp(std::span<const std::uint8_t> image);

// 64 bits over every byte and the length. Each step is a bijection of the
// running value, so a change in any one 8-byte word always changes the result.
std::uint64_t ImageChecksum(std::span<const std::uint8_t> image);

enum class ImageCheck { kIntact, kDamaged, kNoStamp };
// Compares the stamp with the checksum of the image. The image's checksum
// field is zeroed on the way.
ImageCheck CheckImage(std::vector<std::uint8_t>& image);
// Writes the stamp's checksum; false when the image has no stamp.
bool StampImage(std::vector<std::uint8_t>& image);

}  // namespace setup
