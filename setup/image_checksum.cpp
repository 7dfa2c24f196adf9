#include "setup/image_checksum.h"

#include <elf.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace setup {
namespace {

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;  // odd
// The file is read in pieces of this size: the check costs no more memory
// than this, however large the program.
constexpr std::size_t kPieceSize = 16 * 1024;
// More program headers than any linker writes: the file is not a program.
constexpr std::size_t kMaxProgramHeaders = 64;

// 64 bits over a stream of bytes and its length. Each step is a bijection of
// the running value, so a change in any one 8-byte word always changes the
// result.
class Checksum {
 public:
  void Add(std::span<const std::uint8_t> bytes) {
    length_ += bytes.size();
    std::size_t at = 0;
    for (; at < bytes.size() && filled_ != 0; ++at) AddByte(bytes[at]);
    // Whole words at once, little-endian as the bytes stand.
    for (; bytes.size() - at >= 8; at += 8) {
      std::uint64_t word = 0;
      for (unsigned i = 0; i < 8; ++i) word |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
      Mix(word);
    }
    for (; at < bytes.size(); ++at) AddByte(bytes[at]);
  }
  std::uint64_t Value() {
    if (filled_ > 0) Flush();
    Mix(length_);
    return value_;
  }

 private:
  void Mix(std::uint64_t word) {
    value_ ^= word;
    value_ *= kMultiplier;
    value_ ^= value_ >> 29;
  }
  void AddByte(std::uint8_t b) {
    word_ |= static_cast<std::uint64_t>(b) << (8 * filled_);
    if (++filled_ == 8) Flush();
  }
  void Flush() {
    Mix(word_);
    word_ = 0;
    filled_ = 0;
  }
  std::uint64_t value_ = 0;
  std::uint64_t word_ = 0;
  unsigned filled_ = 0;
  std::uint64_t length_ = 0;
};

enum class Read { kWhole, kShort, kFailed };

Read ReadExactly(ImageFile& file, std::uint64_t at, std::span<std::uint8_t> out) {
  const std::optional<std::size_t> got = file.ReadAt(at, out);
  if (!got) return Read::kFailed;
  return *got == out.size() ? Read::kWhole : Read::kShort;
}

template <typename T>
Read ReadRecord(ImageFile& file, std::uint64_t at, T& out) {
  return ReadExactly(file, at, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&out), sizeof(T)));
}

// A stretch of file offsets, end excluded.
struct Range {
  std::uint64_t from = 0, to = 0;
  bool Contains(Range inner) const { return inner.from >= from && inner.to <= to; }
};

bool SegmentRange(const Elf64_Phdr& segment, Range& range) {
  if (segment.p_filesz > UINT64_MAX - segment.p_offset) return false;
  range = {segment.p_offset, segment.p_offset + segment.p_filesz};
  return true;
}

// Counts the bytes of `piece`, which starts at file offset `at`, that fall
// into `range` as zeros.
void Blank(std::span<std::uint8_t> piece, std::uint64_t at, Range range) {
  const std::uint64_t from = std::max(at, range.from);
  const std::uint64_t to = std::min(at + piece.size(), range.to);
  if (from < to)
    std::fill(piece.begin() + static_cast<std::ptrdiff_t>(from - at), piece.begin() + static_cast<std::ptrdiff_t>(to - at), 0);
}

struct Headers {
  Elf64_Ehdr file{};
  std::array<Elf64_Phdr, kMaxProgramHeaders> programs{};
  std::size_t program_count = 0;
};

// The ELF header and the program headers. Here and in FindStamp, kIntact
// means "found, go on"; anything else is the check's answer.
ImageCheck ReadHeaders(ImageFile& file, Headers& headers) {
  Elf64_Ehdr& h = headers.file;
  if (const Read r = ReadRecord(file, 0, h); r != Read::kWhole)
    return r == Read::kFailed ? ImageCheck::kUnreadable : ImageCheck::kNoStamp;
  if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0 || h.e_ident[EI_CLASS] != ELFCLASS64 ||
      h.e_ident[EI_DATA] != ELFDATA2LSB || h.e_phentsize != sizeof(Elf64_Phdr) || h.e_phnum == 0 ||
      h.e_phnum > kMaxProgramHeaders)
    return ImageCheck::kNoStamp;
  headers.program_count = h.e_phnum;
  const std::span<std::uint8_t> table(reinterpret_cast<std::uint8_t*>(headers.programs.data()),
                                      headers.program_count * sizeof(Elf64_Phdr));
  if (const Read r = ReadExactly(file, h.e_phoff, table); r != Read::kWhole)
    return r == Read::kFailed ? ImageCheck::kUnreadable : ImageCheck::kNoStamp;
  return ImageCheck::kIntact;
}

bool InLoadedSegment(const Headers& headers, Range inner) {
  for (std::size_t i = 0; i < headers.program_count; ++i) {
    Range range;
    if (headers.programs[i].p_type == PT_LOAD && SegmentRange(headers.programs[i], range) && range.Contains(inner))
      return true;
  }
  return false;
}

// The one ".qlstamp" section, found through the section header table: it
// must be allocated, lie in a loaded segment and begin with the marker.
ImageCheck FindStamp(ImageFile& file, const Headers& headers, ImageStamp& stamp) {
  const Elf64_Ehdr& h = headers.file;
  if (h.e_shentsize != sizeof(Elf64_Shdr) || h.e_shstrndx >= h.e_shnum || h.e_shnum >= SHN_LORESERVE)
    return ImageCheck::kNoStamp;
  auto section = [&](std::size_t index, Elf64_Shdr& s) {
    return ReadRecord(file, h.e_shoff + index * sizeof(Elf64_Shdr), s);
  };
  Elf64_Shdr names{};
  if (const Read r = section(h.e_shstrndx, names); r != Read::kWhole)
    return r == Read::kFailed ? ImageCheck::kUnreadable : ImageCheck::kNoStamp;

  bool found = false;
  for (std::size_t i = 0; i < h.e_shnum; ++i) {
    Elf64_Shdr s{};
    if (const Read r = section(i, s); r != Read::kWhole)
      return r == Read::kFailed ? ImageCheck::kUnreadable : ImageCheck::kNoStamp;
    // The name, with its terminating zero, must lie in the name table.
    std::array<std::uint8_t, sizeof kStampSectionName> name{};
    if (s.sh_name >= names.sh_size || names.sh_size - s.sh_name < name.size()) continue;
    if (const Read r = ReadExactly(file, names.sh_offset + s.sh_name, name); r != Read::kWhole) {
      if (r == Read::kFailed) return ImageCheck::kUnreadable;
      continue;
    }
    if (std::memcmp(name.data(), kStampSectionName, name.size()) != 0) continue;

    std::array<std::uint8_t, kStampSize> bytes{};
    if (found || (s.sh_flags & SHF_ALLOC) == 0 || s.sh_type == SHT_NOBITS || s.sh_size < kStampSize ||
        s.sh_offset > UINT64_MAX - kStampSize || !InLoadedSegment(headers, {s.sh_offset, s.sh_offset + kStampSize}))
      return ImageCheck::kNoStamp;
    if (const Read r = ReadExactly(file, s.sh_offset, bytes); r != Read::kWhole)
      return r == Read::kFailed ? ImageCheck::kUnreadable : ImageCheck::kNoStamp;
    if (!std::equal(std::begin(kStampMarker), std::end(kStampMarker), bytes.begin())) return ImageCheck::kNoStamp;
    stamp.offset = s.sh_offset;
    stamp.stored = 0;
    for (std::size_t b = kStampSize; b-- > kStampChecksumOffset;) stamp.stored = stamp.stored << 8 | bytes[b];
    found = true;
  }
  return found ? ImageCheck::kIntact : ImageCheck::kNoStamp;
}

ImageCheck TakeChecksum(ImageFile& file, const Headers& headers, ImageStamp& stamp) {
  // Counted as zeros: where the section header table lies and its shape,
  // and the stamp's checksum field.
  const Range section_table_offset{offsetof(Elf64_Ehdr, e_shoff), offsetof(Elf64_Ehdr, e_shoff) + 8};
  const Range section_table_shape{offsetof(Elf64_Ehdr, e_shentsize), sizeof(Elf64_Ehdr)};
  const Range checksum_field{stamp.offset + kStampChecksumOffset, stamp.offset + kStampSize};

  Checksum sum;
  sum.Add(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(headers.programs.data()),
                                        headers.program_count * sizeof(Elf64_Phdr)));
  std::array<std::uint8_t, kPieceSize> buffer;
  for (std::size_t i = 0; i < headers.program_count; ++i) {
    if (headers.programs[i].p_type != PT_LOAD) continue;
    Range segment;
    if (!SegmentRange(headers.programs[i], segment)) return ImageCheck::kDamaged;
    for (std::uint64_t at = segment.from; at < segment.to;) {
      const std::span<std::uint8_t> piece(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, segment.to - at)));
      if (const Read r = ReadExactly(file, at, piece); r != Read::kWhole)
        return r == Read::kFailed ? ImageCheck::kUnreadable : ImageCheck::kDamaged;
      for (Range blank : {section_table_offset, section_table_shape, checksum_field}) Blank(piece, at, blank);
      sum.Add(piece);
      at += piece.size();
    }
  }
  stamp.computed = sum.Value();
  return stamp.computed == stamp.stored ? ImageCheck::kIntact : ImageCheck::kDamaged;
}

}  // namespace

std::optional<std::size_t> ImageBytes::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, out.begin());
  return count;
}

ImageCheck CheckImage(ImageFile& file, ImageStamp* stamp) {
  Headers headers;
  if (const ImageCheck c = ReadHeaders(file, headers); c != ImageCheck::kIntact) return c;
  ImageStamp found;
  if (const ImageCheck c = FindStamp(file, headers, found); c != ImageCheck::kIntact) return c;
  const ImageCheck result = TakeChecksum(file, headers, found);
  if (stamp != nullptr && (result == ImageCheck::kIntact || result == ImageCheck::kDamaged)) *stamp = found;
  return result;
}

}  // namespace setup
