// The integrity check of the program file: the stamp the build writes and
// the check at start-up.
#include <elf.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "pc/headless.h"
#include "pc/runtime.h"
#include "setup/error_reporter.h"
#include "setup/image_checksum.h"
#include "setup/integrity.h"
#include "setup/settings.h"
#include "tests/elf_sections.h"
#include "tests/headless_fixture.h"
#include "tests/setup_files.h"
#include "tests/temp_dir.h"
#include "winlib/console.h"
#include "winlib/windows.h"

namespace {

using setup::ImageCheck;
using setup_test::Bytes;

// Stamps a program file held in memory as the build does; the check's
// answer while finding the stamp.
ImageCheck Stamp(Bytes& image) {
  setup::ImageBytes file(image);
  setup::ImageStamp stamp;
  const ImageCheck found = setup::CheckImage(file, &stamp);
  if (found != ImageCheck::kIntact && found != ImageCheck::kDamaged) return found;
  for (std::size_t i = 0; i < 8; ++i)
    image[stamp.offset + setup::kStampChecksumOffset + i] = static_cast<std::uint8_t>(stamp.computed >> (8 * i));
  return ImageCheck::kIntact;
}

ImageCheck Check(const Bytes& image) {
  setup::ImageBytes file(image);
  return setup::CheckImage(file);
}

// A program file of a few hundred bytes with what the check looks at:
//   0x000 ELF header, 0x040 two program headers
//   0x0B0 code, with the stamp at 0x0F0     (first loaded segment: 0x000-0x100)
//   0x100 debug information                 (mapped by no segment)
//   0x180 data                              (second loaded segment: 0x180-0x1C0)
//   0x1C0 section names, 0x200 section headers: none, .qlstamp, .shstrtab, .debug_info
struct TinyProgram {
  static constexpr std::size_t kStampAt = 0xF0, kDebugAt = 0x100, kDataAt = 0x180, kNamesAt = 0x1C0,
                               kSectionsAt = 0x200;
  static constexpr char kNames[] = "\0.qlstamp\0.shstrtab\0.debug_info\0";
  std::uint64_t stamp_flags = SHF_ALLOC | SHF_WRITE;
  std::uint64_t stamp_at = kStampAt;
  bool two_stamps = false;  // the last section header names a second stamp instead of the debug information

  Bytes Build() const {
    Bytes b(kSectionsAt + 4 * sizeof(Elf64_Shdr), 0);
    auto put = [&](std::size_t at, const auto& record) { std::memcpy(b.data() + at, &record, sizeof record); };
    Elf64_Ehdr h{};
    std::memcpy(h.e_ident, ELFMAG, SELFMAG);
    h.e_ident[EI_CLASS] = ELFCLASS64;
    h.e_ident[EI_DATA] = ELFDATA2LSB;
    h.e_ident[EI_VERSION] = EV_CURRENT;
    h.e_type = ET_DYN;
    h.e_machine = EM_X86_64;
    h.e_version = EV_CURRENT;
    h.e_phoff = sizeof(Elf64_Ehdr);
    h.e_shoff = kSectionsAt;
    h.e_ehsize = sizeof(Elf64_Ehdr);
    h.e_phentsize = sizeof(Elf64_Phdr);
    h.e_phnum = 2;
    h.e_shentsize = sizeof(Elf64_Shdr);
    h.e_shnum = 4;
    h.e_shstrndx = 2;
    put(0, h);
    put(sizeof h, Elf64_Phdr{PT_LOAD, PF_R | PF_X, 0, 0, 0, 0x100, 0x100, 0x1000});
    put(sizeof h + sizeof(Elf64_Phdr), Elf64_Phdr{PT_LOAD, PF_R | PF_W, kDataAt, 0x1180, 0x1180, 0x40, 0x80, 0x1000});
    for (std::size_t i = 0xB0; i < kStampAt; ++i) b[i] = static_cast<std::uint8_t>(0x90 + i);
    for (std::size_t i = kDebugAt; i < kDataAt; ++i) b[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = kDataAt; i < kNamesAt; ++i) b[i] = static_cast<std::uint8_t>(i * 3);
    std::copy(std::begin(setup::kStampMarker), std::end(setup::kStampMarker), b.begin() + static_cast<long>(stamp_at));
    std::memcpy(b.data() + kNamesAt, kNames, sizeof kNames);
    auto section = [&](int index, std::uint32_t name, std::uint32_t type, std::uint64_t flags, std::uint64_t at,
                       std::uint64_t size) {
      Elf64_Shdr s{};
      s.sh_name = name;
      s.sh_type = type;
      s.sh_flags = flags;
      s.sh_offset = at;
      s.sh_size = size;
      put(kSectionsAt + static_cast<std::size_t>(index) * sizeof s, s);
    };
    section(1, 1, SHT_PROGBITS, stamp_flags, stamp_at, setup::kStampSize);
    section(2, 10, SHT_STRTAB, 0, kNamesAt, sizeof kNames);
    if (two_stamps) {
      section(3, 1, SHT_PROGBITS, stamp_flags, stamp_at, setup::kStampSize);
    } else {
      section(3, 20, SHT_PROGBITS, 0, kDebugAt, kDataAt - kDebugAt);
    }
    return b;
  }
};

// What strip does to a program file: the debug information and its section
// header go, and the section header table moves to the end of what is left.
void StripLikeTheTool(Bytes& b) {
  Elf64_Ehdr h{};
  std::memcpy(&h, b.data(), sizeof h);
  Bytes table(b.begin() + static_cast<long>(h.e_shoff), b.begin() + static_cast<long>(h.e_shoff + 3 * sizeof(Elf64_Shdr)));
  b.resize(TinyProgram::kSectionsAt);
  std::fill(b.begin() + TinyProgram::kDebugAt, b.begin() + TinyProgram::kDataAt, 0);
  h.e_shoff = b.size();
  h.e_shnum = 3;
  b.insert(b.end(), table.begin(), table.end());
  std::memcpy(b.data(), &h, sizeof h);
}

TEST(ProgramStamp, TheChecksumCoversWhatTheLoaderMapsAndNothingElse) {
  Bytes image = TinyProgram{}.Build();
  ASSERT_EQ(Stamp(image), ImageCheck::kIntact);
  EXPECT_EQ(Check(image), ImageCheck::kIntact);

  struct Case {
    const char* name;
    void (*change)(Bytes&);
    ImageCheck result;
  };
  const Case cases[] = {
      {"one bit of code", [](Bytes& b) { b[0xC1] ^= 0x01; }, ImageCheck::kDamaged},
      {"a byte of data", [](Bytes& b) { b[TinyProgram::kDataAt + 0x3F] ^= 0x80; }, ImageCheck::kDamaged},
      {"a program header", [](Bytes& b) { b[sizeof(Elf64_Ehdr) + sizeof(Elf64_Phdr) + 40] ^= 0x40; }, ImageCheck::kDamaged},
      {"the entry point", [](Bytes& b) { b[offsetof(Elf64_Ehdr, e_entry)] ^= 0x04; }, ImageCheck::kDamaged},
      {"the stored checksum", [](Bytes& b) { b[TinyProgram::kStampAt + 12] ^= 0x10; }, ImageCheck::kDamaged},
      {"the data cut short", [](Bytes& b) { b.resize(TinyProgram::kDataAt + 0x20); }, ImageCheck::kNoStamp},
      {"the marker", [](Bytes& b) { b[TinyProgram::kStampAt] = 'X'; }, ImageCheck::kNoStamp},
      {"not a program at all", [](Bytes& b) { b.assign(100, 'x'); }, ImageCheck::kNoStamp},
      {"a byte of debug information", [](Bytes& b) { b[TinyProgram::kDebugAt + 5] ^= 0xFF; }, ImageCheck::kIntact},
      {"bytes appended", [](Bytes& b) { b.insert(b.end(), 100, 0xAB); }, ImageCheck::kIntact},
      {"stripped", StripLikeTheTool, ImageCheck::kIntact},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes changed = image;
    c.change(changed);
    EXPECT_EQ(Check(changed), c.result);
  }
}

TEST(ProgramStamp, TheStampMustBeOneAllocatedSectionInALoadedSegment) {
  struct Case {
    const char* name;
    TinyProgram program;
  };
  TinyProgram not_allocated, not_loaded, twice;
  not_allocated.stamp_flags = SHF_WRITE;
  not_loaded.stamp_at = TinyProgram::kDebugAt + 0x10;
  twice.two_stamps = true;
  for (const Case& c : {Case{"not allocated", not_allocated}, Case{"in no loaded segment", not_loaded},
                        Case{"two stamp sections", twice}}) {
    SCOPED_TRACE(c.name);
    Bytes image = c.program.Build();
    EXPECT_EQ(Stamp(image), ImageCheck::kNoStamp);
  }
}

// Reads like ImageBytes, except that the n-th read fails; records the largest
// read asked for.
class FailingFile final : public setup::ImageFile {
 public:
  FailingFile(const Bytes& bytes, int fail_at) : bytes_(bytes), fail_at_(fail_at) {}
  std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    largest_ = std::max(largest_, out.size());
    if (++reads_ == fail_at_) return std::nullopt;
    return bytes_.ReadAt(offset, out);
  }
  int Reads() const { return reads_; }
  std::size_t Largest() const { return largest_; }

 private:
  setup::ImageBytes bytes_;
  int fail_at_;
  int reads_ = 0;
  std::size_t largest_ = 0;
};

TEST(ProgramStamp, AFailedReadAnywhereMeansTheFileCannotBeRead) {
  Bytes image = TinyProgram{}.Build();
  ASSERT_EQ(Stamp(image), ImageCheck::kIntact);
  FailingFile whole(image, 0);
  ASSERT_EQ(setup::CheckImage(whole), ImageCheck::kIntact);
  ASSERT_GT(whole.Reads(), 3);
  for (int n = 1; n <= whole.Reads(); ++n) {
    SCOPED_TRACE(n);
    FailingFile file(image, n);
    EXPECT_EQ(setup::CheckImage(file), ImageCheck::kUnreadable);
  }
}

// This test program links the check and is stamped by the build like
// qlsetup itself: a program file as a real linker lays it out.
Bytes OwnImage() { return setup_test::ReadBytes("/proc/self/exe"); }

TEST(ProgramStamp, TheBuiltFileIsIntactReadInSmallPiecesAndItsCodeIsGuarded) {
  const Bytes image = OwnImage();
  FailingFile file(image, 0);
  EXPECT_EQ(setup::CheckImage(file), ImageCheck::kIntact);
  EXPECT_LE(file.Largest(), 64u * 1024) << "the file is read in small pieces";

  const auto text = elf_test::SectionInFile(image, ".text");
  ASSERT_TRUE(text);
  Bytes code = image;
  code[text->offset + text->size / 2] ^= 0x01;
  EXPECT_EQ(Check(code), ImageCheck::kDamaged);
  const auto comment = elf_test::SectionInFile(image, ".comment");  // kept by the linker, never loaded
  ASSERT_TRUE(comment);
  Bytes note = image;
  note[comment->offset] ^= 0x01;
  EXPECT_EQ(Check(note), ImageCheck::kIntact);
}

// A copy of this program with one byte in the middle of its code changed.
Bytes CodeDamagedImage() {
  Bytes image = OwnImage();
  const auto text = elf_test::SectionInFile(image, ".text");
  if (text) image[text->offset + text->size / 2] ^= 0x01;
  return image;
}

void CheckThenLoad() {
  qltest::StartLibrary();
  setup::InitErrorReporter();
  setup::CheckProgramFile("qlsetup-copy");
  setup::LoadOrCreateSettings();
}

TEST(ProgramStamp, ADamagedFileStopsTheProgramWithOneLineBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    bool damage;
    bool present;
  };
  for (Case c : {Case{"damaged", true, true}, Case{"missing", false, false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Bytes image = c.damage ? CodeDamagedImage() : OwnImage();
    if (c.present) setup_test::WriteBytes("qlsetup-copy", image);
    pc::HeadlessBackend backend;
    EXPECT_EQ(pc::RunProgram(backend, CheckThenLoad), setup::kDamagedProgramExitCode);
    EXPECT_EQ(backend.AfterClose(), c.present ? "The qlsetup program file is damaged; install qlsetup again.\n"
                                              : "qlsetup cannot read its own program file to check it.\n");
    EXPECT_FALSE(std::filesystem::exists("QL3.DAT"));
  }
}

TEST(ProgramStamp, AnIntactFileLetsTheProgramGoOn) {
  TempDir dir;
  setup_test::WriteBytes("qlsetup-copy", OwnImage());
  pc::HeadlessBackend backend;  // stops at the warning about the missing QL3.DAT
  EXPECT_THROW(pc::RunProgram(backend, CheckThenLoad), pc::HeadlessInputExhausted);
  EXPECT_TRUE(std::filesystem::exists("QL3.DAT"));
}

}  // namespace
