// Build tool: stamps a qlsetup program file with the checksum of itself,
// which the program compares at start-up.
#include <cstdio>
#include <optional>
#include <span>

#include "setup/image_checksum.h"

namespace {

// Serves CheckImage's reads from a stdio stream. It seeks to the offset and reads as many bytes as
// the file has there, so a read near the end returns a short count; a failed seek or a stream
// error returns nothing.
class StdioImageFile final : public setup::ImageFile {
 public:
  explicit StdioImageFile(std::FILE* file) : file_(file) {}
  std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return std::nullopt;
    const std::size_t got = std::fread(out.data(), 1, out.size(), file_);
    if (std::ferror(file_)) return std::nullopt;
    return got;
  }

 private:
  std::FILE* file_;
};

}  // namespace

int main(int argc, char** argv) {
  // Exit status is 2 for wrong usage, 1 when the file cannot be opened, read, stamped or written,
  // and 0 once the checksum is in place.
  if (argc != 2) {
    std::fprintf(stderr, "usage: qlstamp PROGRAM-FILE\n");
    return 2;
  }
  // Rewritten in place, so the file keeps its permissions.
  std::FILE* file = std::fopen(argv[1], "r+b");
  if (file == nullptr) {
    std::fprintf(stderr, "qlstamp: cannot open %s\n", argv[1]);
    return 1;
  }
  StdioImageFile image(file);
  setup::ImageStamp stamp;
  const setup::ImageCheck check = setup::CheckImage(image, &stamp);
  if (check == setup::ImageCheck::kUnreadable) {
    std::fprintf(stderr, "qlstamp: cannot read %s\n", argv[1]);
    std::fclose(file);
    return 1;
  }
  if (check == setup::ImageCheck::kNoStamp) {
    std::fprintf(stderr, "qlstamp: %s has no single allocated %s section in a loaded segment to stamp\n", argv[1],
                 setup::kStampSectionName);
    std::fclose(file);
    return 1;
  }
  unsigned char field[8];
  // The 64-bit checksum goes out least significant byte first: 0x0102030405060708 is written as 08
  // 07 06 05 04 03 02 01.
  for (std::size_t i = 0; i < sizeof field; ++i) field[i] = static_cast<unsigned char>(stamp.computed >> (8 * i));
  const bool written = std::fseek(file, static_cast<long>(stamp.offset + setup::kStampChecksumOffset), SEEK_SET) == 0 &&
                       std::fwrite(field, 1, sizeof field, file) == sizeof field;
  // The close is checked too, since a buffered write can fail only when it is flushed.
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "qlstamp: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
