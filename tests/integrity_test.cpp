// The integrity check of the program file: the stamp the build writes and
// the check at start-up.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "pc/headless.h"
#include "pc/runtime.h"
#include "setup/image_checksum.h"
#include "setup/error_reporter.h"
#include "setup/integrity.h"
#include "setup/settings.h"
#include "tests/headless_fixture.h"
#include "tests/setup_files.h"
#include "tests/temp_dir.h"
#include "winlib/console.h"
#include "winlib/windows.h"

namespace {

using setup::ImageCheck;
using setup_test::Bytes;

// This test program links the check and is stamped by the build like
// qlsetup itself.
Bytes OwnImage() { return setup_test::ReadBytes("/proc/self/exe"); }

TEST(ProgramStamp, TheBuiltFileIsIntactAndAnyChangeIsNoticed) {
  Bytes image = OwnImage();
  const std::size_t stamp = setup::FindStamp(image).value();
  Bytes copy = image;
  EXPECT_EQ(setup::CheckImage(copy), ImageCheck::kIntact);

  struct Case {
    const char* name;
    void (*damage)(Bytes&, std::size_t stamp);
    ImageCheck result;
  };
  const Case cases[] = {
      {"one bit in the middle", [](Bytes& b, std::size_t) { b[b.size() / 2] ^= 0x01; }, ImageCheck::kDamaged},
      {"the last byte", [](Bytes& b, std::size_t) { b.back() ^= 0x80; }, ImageCheck::kDamaged},
      {"the stored checksum", [](Bytes& b, std::size_t s) { b[s + 12] ^= 0x10; }, ImageCheck::kDamaged},
      {"a byte appended", [](Bytes& b, std::size_t) { b.push_back(0); }, ImageCheck::kDamaged},
      {"the marker", [](Bytes& b, std::size_t s) { b[s] = 'X'; }, ImageCheck::kNoStamp},
      {"cut short", [](Bytes& b, std::size_t) { b.resize(b.size() / 3); }, ImageCheck::kNoStamp},
      {"not a program at all", [](Bytes& b, std::size_t) { b.assign(100, 'x'); }, ImageCheck::kNoStamp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = image;
    c.damage(damaged, stamp);
    EXPECT_EQ(setup::CheckImage(damaged), c.result);
  }

  // Stamping again makes a changed file pass: the stamp covers the file as
  // it is when stamped.
  Bytes restamped = image;
  restamped[restamped.size() / 2] ^= 0x01;
  ASSERT_TRUE(setup::StampImage(restamped));
  EXPECT_EQ(setup::CheckImage(restamped), ImageCheck::kIntact);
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
    Bytes image = OwnImage();
    if (c.damage) image[image.size() / 2] ^= 0x01;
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
