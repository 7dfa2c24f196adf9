#include "setup/integrity.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pc/dos.h"
#include "setup/error_reporter.h"
#include "setup/image_checksum.h"

namespace setup {
namespace {

// The stamp itself: the marker, then the checksum that the build puts in.
// Used only through the program file; it is kept and placed in a section of
// its own so that the stamping tool and the check can find it. Being data,
// the section is allocated: loaded with the program, and kept by strip and
// by the linker's removal of unreferenced sections (retain).
[[gnu::used, gnu::retain, gnu::section(".qlstamp")]] const volatile std::uint8_t kProgramStamp[kStampSize] = {
    'Q', 'L', 'S', 'T', 'A', 'M', 'P', '1', 0, 0, 0, 0, 0, 0, 0, 0};

// The running program's own file.
constexpr char kOwnProgramFile[] = "/proc/self/exe";

// The program file read through DOS, at the offsets the check asks for.
class DosImageFile final : public ImageFile {
 public:
  explicit DosImageFile(pc::dos::Handle handle) : handle_(handle) {}
  std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    std::size_t got = 0;
    if (pc::dos::SeekFile(handle_, offset) != 0 || pc::dos::ReadFile(handle_, out.data(), out.size(), got) != 0)
      return std::nullopt;
    return got;
  }

 private:
  pc::dos::Handle handle_;
};

ImageCheck CheckFile(std::string_view file_name) {
  pc::dos::Handle handle = -1;
  // A host path, not a DOS name: a drive letter or a current drive must not
  // move it.
  if (pc::dos::OpenHostFile(std::string(file_name), handle) != 0) return ImageCheck::kUnreadable;
  DosImageFile file(handle);
  const ImageCheck result = CheckImage(file);
  if (pc::dos::CloseFile(handle) != 0) return ImageCheck::kUnreadable;
  return result;
}

}  // namespace

void CheckProgramIntegrity() { CheckProgramFile(kOwnProgramFile); }

void CheckProgramFile(std::string_view file_name) {
  const ImageCheck result = CheckFile(file_name);
  if (result == ImageCheck::kUnreadable)
    StopProgram("qlsetup cannot read its own program file to check it.", kDamagedProgramExitCode);
  if (result != ImageCheck::kIntact)
    StopProgram("The qlsetup program file is damaged; install qlsetup again.", kDamagedProgramExitCode);
}

}  // namespace setup
