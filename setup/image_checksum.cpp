#include "setup/image_checksum.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace setup {
namespace {

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;  // odd

std::uint64_t Mix(std::uint64_t h, std::uint64_t word) {
  h ^= word;
  h *= kMultiplier;
  h ^= h >> 29;
  return h;
}

template <typename T>
bool ReadAt(std::span<const std::uint8_t> image, std::uint64_t at, T& out) {
  if (at > image.size() || image.size() - at < sizeof(T)) return false;
  std::memcpy(&out, image.data() + at, sizeof(T));
  return true;
}

bool InImage(std::span<const std::uint8_t> image, std::uint64_t at, std::uint64_t size) {
  return at <= image.size() && size <= image.size() - at;
}

std::uint64_t StoredChecksum(const std::vector<std::uint8_t>& image, std::size_t stamp) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | image[stamp + 8 + static_cast<std::size_t>(i)];
  return value;
}

void PutChecksum(std::vector<std::uint8_t>& image, std::size_t stamp, std::uint64_t value) {
  for (std::size_t i = 0; i < 8; ++i) image[stamp + 8 + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::optional<std::size_t> FindStamp(std::span<const std::uint8_t> image) {
  Elf64_Ehdr header{};
  if (!ReadAt(image, 0, header)) return std::nullopt;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shstrndx >= header.e_shnum)
    return std::nullopt;
  if (!InImage(image, header.e_shoff, static_cast<std::uint64_t>(header.e_shnum) * sizeof(Elf64_Shdr)))
    return std::nullopt;

  auto section = [&](std::size_t index) {
    Elf64_Shdr s{};
    ReadAt(image, header.e_shoff + index * sizeof(Elf64_Shdr), s);
    return s;
  };
  const Elf64_Shdr names = section(header.e_shstrndx);
  if (names.sh_type == SHT_NOBITS || !InImage(image, names.sh_offset, names.sh_size)) return std::nullopt;
  const std::string_view name_table(reinterpret_cast<const char*>(image.data() + names.sh_offset), names.sh_size);

  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr s = section(i);
    if (s.sh_name >= name_table.size()) continue;
    const std::string_view rest = name_table.substr(s.sh_name);
    if (rest.substr(0, rest.find('\0')) != kStampSectionName) continue;
    if (found || s.sh_type == SHT_NOBITS || s.sh_size < kStampSize || !InImage(image, s.sh_offset, s.sh_size))
      return std::nullopt;
    if (!std::equal(std::begin(kStampMarker), std::end(kStampMarker), image.begin() + static_cast<std::ptrdiff_t>(s.sh_offset)))
      return std::nullopt;
    found = static_cast<std::size_t>(s.sh_offset);
  }
  return found;
}

std::uint64_t ImageChecksum(std::span<const std::uint8_t> image) {
  std::uint64_t h = 0;
  std::size_t at = 0;
  for (; image.size() - at >= 8; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, image.data() + at, 8);
    h = Mix(h, word);
  }
  std::uint64_t tail = 0;
  if (image.size() > at) std::memcpy(&tail, image.data() + at, image.size() - at);
  h = Mix(h, tail);
  return Mix(h, image.size());
}

ImageCheck CheckImage(std::vector<std::uint8_t>& image) {
  const std::optional<std::size_t> stamp = FindStamp(image);
  if (!stamp) return ImageCheck::kNoStamp;
  const std::uint64_t stored = StoredChecksum(image, *stamp);
  PutChecksum(image, *stamp, 0);
  return ImageChecksum(image) == stored ? ImageCheck::kIntact : ImageCheck::kDamaged;
}

bool StampImage(std::vector<std::uint8_t>& image) {
  const std::optional<std::size_t> stamp = FindStamp(image);
  if (!stamp) return false;
  PutChecksum(image, *stamp, 0);
  PutChecksum(image, *stamp, ImageChecksum(image));
  return true;
}

}  // namespace setup
