// The checksum that each qlsetup program file carries of itself.
//
// The build stamps the file (stamp_main.cpp): a 16-byte section of its own,
// ".qlstamp", holds a marker and a 64-bit checksum. The section is allocated,
// so it is loaded with the program and kept by strip and by a debug-symbol
// split.
//
// The checksum covers what the loader maps and nothing else: the program
// header table and the file contents of every loadable segment, in program
// header order. Two things inside them count as zeros: the stamp's own
// checksum field, and the ELF header's fields that place the section header
// table (strip and a debug split move and shorten that table, and the loader
// never reads it). So stripping leaves a valid program, while a changed byte
// of code or data is noticed.
//
// The file is read piece by piece through an ImageFile, never whole. Shared
// by the program and the stamping tool, so it knows nothing of the emulated PC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace setup {

inline constexpr char kStampSectionName[] = ".qlstamp";
inline constexpr std::size_t kStampSize = 16;
// The first half of the stamp; the checksum, little-endian, is the second.
inline constexpr std::uint8_t kStampMarker[8] = {'Q', 'L', 'S', 'T', 'A', 'M', 'P', '1'};
inline constexpr std::size_t kStampChecksumOffset = 8;

// A program file, read at given offsets.
class ImageFile {
 public:
  virtual ~ImageFile() = default;
  // Reads up to out.size() bytes from `offset`; fewer only at the end of the
  // file. Nothing when the file cannot be read.
  virtual std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// A program file held in memory.
class ImageBytes final : public ImageFile {
 public:
  explicit ImageBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

enum class ImageCheck {
  kIntact,      // the stamp holds the checksum of the file as it is
  kDamaged,     // it does not, or a segment lies beyond the end of the file
  kNoStamp,     // not a 64-bit ELF program, or no single stamp in a loaded segment
  kUnreadable,  // the file could not be read
};

// Where a file's stamp lies and what it holds, beside the checksum of the
// file as it is.
struct ImageStamp {
  std::uint64_t offset = 0;
  std::uint64_t stored = 0;
  std::uint64_t computed = 0;
};

// Finds the stamp and takes the checksum. `stamp` is filled for kIntact and
// kDamaged; the stamping tool writes `computed` at offset +
// kStampChecksumOffset.
ImageCheck CheckImage(ImageFile& file, ImageStamp* stamp = nullptr);

}  // namespace setup
