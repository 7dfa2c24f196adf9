// Where a named section of a 64-bit ELF program file lies in the file, for
// tests that change a byte of code or of debug information on purpose.
#pragma once

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace elf_test {

struct FileRange {
  std::size_t offset = 0, size = 0;
};

inline std::optional<FileRange> SectionInFile(const std::vector<std::uint8_t>& image, std::string_view name) {
  auto read = [&](std::size_t at, auto& out) {
    if (at > image.size() || image.size() - at < sizeof out) return false;
    std::memcpy(&out, image.data() + at, sizeof out);
    return true;
  };
  Elf64_Ehdr h{};
  Elf64_Shdr names{};
  if (!read(0, h) || !read(h.e_shoff + h.e_shstrndx * sizeof(Elf64_Shdr), names)) return std::nullopt;
  for (std::size_t i = 0; i < h.e_shnum; ++i) {
    Elf64_Shdr s{};
    if (!read(h.e_shoff + i * sizeof(Elf64_Shdr), s) || names.sh_offset + s.sh_name >= image.size()) continue;
    const char* at = reinterpret_cast<const char*>(image.data() + names.sh_offset + s.sh_name);
    if (std::string_view(at, strnlen(at, image.size() - names.sh_offset - s.sh_name)) == name && s.sh_type != SHT_NOBITS)
      return FileRange{s.sh_offset, s.sh_size};
  }
  return std::nullopt;
}

}  // namespace elf_test
