#include "setup/integrity.h"

#include <vector>

#include "pc/dos.h"
#include "setup/error_reporter.h"
#include "setup/image_checksum.h"

namespace setup {
namespace {

// The stamp itself: the marker, then the checksum that the build puts in.
// Used only through the program file; it is kept and placed in a section of
// its own so that the stamping tool and the check can find it.
[[gnu::used, gnu::section(".qlstamp")]] const volatile std::uint8_t kProgramStamp[kStampSize] = {
    'Q', 'L', 'S', 'T', 'A', 'M', 'P', '1', 0, 0, 0, 0, 0, 0, 0, 0};

// The running program's own file.
constexpr char kOwnProgramFile[] = "/proc/self/exe";
constexpr std::size_t kReadChunk = 1 << 20;

bool ReadProgramFile(std::string_view file_name, std::vector<std::uint8_t>& image) {
  pc::dos::Handle handle = -1;
  if (pc::dos::OpenFile(file_name, pc::dos::kReadOnly, handle) != 0) return false;
  bool ok = true;
  for (;;) {
    const std::size_t at = image.size();
    image.resize(at + kReadChunk);
    std::size_t got = 0;
    if (pc::dos::ReadFile(handle, image.data() + at, kReadChunk, got) != 0) ok = false;
    image.resize(at + got);
    if (!ok || got < kReadChunk) break;
  }
  if (pc::dos::CloseFile(handle) != 0) ok = false;
  return ok;
}

}  // namespace

void CheckProgramIntegrity() { CheckProgramFile(kOwnProgramFile); }

void CheckProgramFile(std::string_view file_name) {
  std::vector<std::uint8_t> image;
  if (!ReadProgramFile(file_name, image))
    StopProgram("qlsetup cannot read its own program file to check it.", kDamagedProgramExitCode);
  if (CheckImage(image) != ImageCheck::kIntact)
    StopProgram("The qlsetup program file is damaged; install qlsetup again.", kDamagedProgramExitCode);
}

}  // namespace setup
