// Build tool: stamps a qlsetup program file with the checksum of itself,
// which the program compares at start-up.
#include <cstdio>
#include <fstream>
#include <vector>

#include "setup/image_checksum.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qlstamp PROGRAM-FILE\n");
    return 2;
  }
  std::vector<std::uint8_t> image;
  {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "qlstamp: cannot read %s\n", argv[1]);
      return 1;
    }
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) image.insert(image.end(), chunk, chunk + in.gcount());
  }
  if (!setup::StampImage(image)) {
    std::fprintf(stderr, "qlstamp: %s has no single %s section to stamp\n", argv[1], setup::kStampSectionName);
    return 1;
  }
  // Rewritten in place, so the file keeps its permissions.
  std::fstream out(argv[1], std::ios::binary | std::ios::in | std::ios::out);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  out.flush();
  if (!out) {
    std::fprintf(stderr, "qlstamp: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
