// Where a named section of a 64-bit ELF program file, or the code of a
// function, lies in the file, for tests that change a byte of code or of
// debug information on purpose.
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

// Copies the structure at `at` out of the file's bytes; false where the file
// is too short for it.
template <class T>
bool ReadAt(const std::vector<std::uint8_t>& image, std::size_t at, T& out) {
  if (at > image.size() || image.size() - at < sizeof out) return false;
  std::memcpy(&out, image.data() + at, sizeof out);
  return true;
}

inline std::optional<FileRange> SectionInFile(const std::vector<std::uint8_t>& image, std::string_view name) {
  const auto read = [&](std::size_t at, auto& out) { return ReadAt(image, at, out); };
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

// Where the code of a function named `symbol` (as the symbol table has it)
// lies in the file: its offset from the start of the section it is in, and
// its size. Nothing for a file without a symbol table.
inline std::optional<FileRange> FunctionInSection(const std::vector<std::uint8_t>& image, std::string_view symbol) {
  const auto read = [&](std::size_t at, auto& out) { return ReadAt(image, at, out); };
  Elf64_Ehdr h{};
  if (!read(0, h)) return std::nullopt;
  for (std::size_t i = 0; i < h.e_shnum; ++i) {
    Elf64_Shdr table{}, strings{};
    if (!read(h.e_shoff + i * sizeof(Elf64_Shdr), table) || table.sh_type != SHT_SYMTAB) continue;
    if (!read(h.e_shoff + table.sh_link * sizeof(Elf64_Shdr), strings)) return std::nullopt;
    for (std::size_t k = 0; k < table.sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym sym{};
      if (!read(table.sh_offset + k * sizeof(Elf64_Sym), sym) || ELF64_ST_TYPE(sym.st_info) != STT_FUNC) continue;
      const std::size_t at = strings.sh_offset + sym.st_name;
      if (at >= image.size()) continue;
      const char* name = reinterpret_cast<const char*>(image.data() + at);
      if (std::string_view(name, strnlen(name, image.size() - at)) != symbol) continue;
      Elf64_Shdr home{};
      if (!read(h.e_shoff + sym.st_shndx * sizeof(Elf64_Shdr), home) || sym.st_value < home.sh_addr) return std::nullopt;
      return FileRange{static_cast<std::size_t>(sym.st_value - home.sh_addr), sym.st_size};
    }
  }
  return std::nullopt;
}

}  // namespace elf_test
