// The settings file QL3.DAT: loading, creating from the defaults, saving,
// and what a failure leaves behind.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "pc/dos.h"
#include "pc/headless.h"
#include "pc/runtime.h"
#include "setup/error_reporter.h"
#include "setup/program.h"
#include "setup/settings.h"
#include "tests/headless_fixture.h"
#include "tests/setup_files.h"
#include "tests/temp_dir.h"
#include "tests/unprivileged.h"
#include "winlib/console.h"
#include "winlib/windows.h"

namespace {

using namespace setup_test;
using pc::HeadlessBackend;
namespace key = pc::key;
namespace fs = std::filesystem;

constexpr char kFile[] = "QL3.DAT";

setup::SetupRecord DefaultKindRecord() {
  setup::SetupRecord r;
  r.FileTitle.Assign(" QUORLAN  Version 3.0 Data File ");
  r.SchemeTitle.Assign(" Default Program File ");
  r.FileMark1 = 8;
  r.FileMark2 = 9;
  r.FileMark3 = 91;
  r.ColorSlots = setup::DefaultColors.Slots;
  r.BackgroundPattern = 5;
  return r;
}

// The files in the current directory, hidden ones included.
std::vector<std::string> DirectoryListing() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A fault to inject once the machine has started (starting it clears every
// fault), before qlsetup's main sequence runs.
struct Fault {
  pc::dos::FaultOp op = pc::dos::FaultOp::kOpen;
  int nth_call = 0;  // 0: none
  int host_errno = 0;
};
Fault pending_fault;

void SetupProgramWithFault() {
  if (pending_fault.nth_call > 0)
    pc::dos::InjectFault(pending_fault.op, pending_fault.nth_call, pending_fault.host_errno);
  setup::SetupProgram();
}

int RunSetup(HeadlessBackend& backend, Fault fault = {}) {
  pending_fault = fault;
  return pc::RunProgram(backend, SetupProgramWithFault);
}

void ExpectReport(const HeadlessBackend& backend, const std::string& message) {
  EXPECT_TRUE(std::regex_match(backend.AfterClose(), std::regex(message + " at [0-9A-F]{4}:[0-9A-F]{4}\n")))
      << "reported: " << backend.AfterClose();
}

TEST(MissingSettingsFile, IsCreatedWithTheDefaultsBehindTheWarningBeforeTheKeyIsRead) {
  TempDir dir;
  HeadlessBackend backend;  // no key: the run stops at the warning's wait
  EXPECT_THROW(RunSetup(backend), pc::HeadlessInputExhausted);

  EXPECT_EQ(ReadBytes(kFile), Image(DefaultKindRecord()));
  EXPECT_EQ(DirectoryListing(), std::vector<std::string>{kFile});

  EXPECT_EQ(backend.Row(1).substr(0, 35), "Quorlan Setup Program  Version 1.01");
  EXPECT_EQ(backend.Cells(9, 10, 12), "╔══");
  EXPECT_EQ(backend.Cells(18, 68, 70), "══╝");
  EXPECT_EQ(backend.Cells(10, 36, 44), "WARNING !");
  for (int line = 0; line < 5; ++line) {
    const std::string text = setup::kMissingFileLines[line];
    EXPECT_EQ(backend.Cells(12 + line, 11, 11 + static_cast<int>(text.size())), " " + text);
  }
  EXPECT_EQ(backend.Cells(18, 26, 54), "═ Press any key to continue ═");
  for (auto [row, column] : {std::pair{9, 10}, {10, 36}, {14, 69}, {18, 27}, {18, 70}})
    EXPECT_EQ(backend.AttrAt(row, column), 0x1F) << row << "," << column;
  EXPECT_EQ(backend.CharAt(19, 10), ' ');  // no shadow
  EXPECT_EQ(backend.AttrAt(19, 10), 0x0F);

  EXPECT_EQ(setup::WorkingSettings.ColorTable.Slots, setup::DefaultColors.Slots);
  EXPECT_EQ(setup::WorkingSettings.ColorTable.Pattern, 5);
  EXPECT_TRUE(setup::WorkingSettings.DataPath.Empty());
  EXPECT_TRUE(setup::WorkingSettings.AuxText1.Empty());
  EXPECT_TRUE(setup::WorkingSettings.AuxText2.Empty());
  EXPECT_EQ(setup::WorkingSettings.EmsSupport, 0);
}

TEST(MissingSettingsFile, AnExtendedKeyOnlyClosesTheWarning) {
  TempDir dir;
  // PgDn's scan code 81 is the letter Q: left behind, it would quit through
  // the main menu's hot letter instead of letting the menu wait.
  HeadlessBackend backend;
  backend.Key(key::kPgDn);
  EXPECT_THROW(RunSetup(backend), pc::HeadlessInputExhausted);
  EXPECT_EQ(backend.Cells(9, 7, 19), "Choose Colors");
  EXPECT_EQ(backend.Text().find("WARNING"), std::string::npos);
  EXPECT_EQ(backend.CharAt(10, 40), 0xB0);  // the desktop, where the warning stood
}

TEST(SettingsFile, LoadsIntoTheWorkingCopy) {
  TempDir dir;
  WriteBytes(kFile, Image(OddRecord()));
  HeadlessBackend backend;
  backend.Key(key::kEsc);
  EXPECT_EQ(RunSetup(backend), 0);

  const setup::WorkingSettingsData& w = setup::WorkingSettings;
  EXPECT_EQ(w.ColorTable.Slots, OddRecord().ColorSlots);
  EXPECT_EQ(w.ColorTable.Pattern, 5);  // the low byte of 0105h
  EXPECT_EQ(w.DataPath, std::string_view("C:\\QL\\"));
  EXPECT_EQ(w.AuxText1, std::string_view("abcdefghijklmnopqrstuvwxyz012345678"));  // length byte 40: 35 kept
  EXPECT_EQ(w.AuxText2, std::string_view("zz"));
  EXPECT_EQ(w.EmsSupport, 1);
  // Quitting saves nothing.
  EXPECT_EQ(ReadBytes(kFile), Image(OddRecord()));
}

// A save goes to a new file renamed over QL3.DAT; where that cannot serve
// (the file has a second hard link, the folder refuses a new file) the
// record is written over the file itself. Either way the file ends as the
// record does.
TEST(SettingsFile, SaveRewritesOnlyWhatTheUtilityManagesAndTwoSavesAgree) {
  using pc::dos::FaultOp;
  struct Case {
    const char* name;
    std::size_t extra_bytes;  // beyond the record
    bool second_link;
    Fault fault;
  };
  for (Case c : {Case{"exact", 0, false, {}}, Case{"longer file", 32, false, {}},
                 Case{"second hard link, in place", 32, true, {}},
                 Case{"folder refuses a new file, in place", 32, false, {FaultOp::kCreate, 1, EACCES}}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Bytes fixture = Image(OddRecord());
    fixture.insert(fixture.end(), c.extra_bytes, 0x5A);
    WriteBytes(kFile, fixture);
    std::vector<std::string> listing{kFile};
    if (c.second_link) {
      fs::create_hard_link(kFile, "BACKUP.DAT");
      listing.insert(listing.begin(), "BACKUP.DAT");
    }

    HeadlessBackend first;
    first.Keys({'S', key::kEsc});
    EXPECT_EQ(RunSetup(first, c.fault), 0);
    const Bytes saved = ReadBytes(kFile);
    EXPECT_EQ(saved, OddRecordSaved());
    EXPECT_EQ(DirectoryListing(), listing);
    EXPECT_EQ(fs::hard_link_count(kFile), c.second_link ? 2u : 1u);

    HeadlessBackend second;
    second.Keys({'S', key::kEsc});
    EXPECT_EQ(RunSetup(second), 0);
    EXPECT_EQ(ReadBytes(kFile), saved);
  }
}

// Names are not case-sensitive: a ql3.dat copied from DOS media in lower
// case is the settings file, loaded and saved under its own name.
TEST(SettingsFile, ALowerCaseFileIsTheSettingsFile) {
  TempDir dir;
  WriteBytes("ql3.dat", Image(OddRecord()));
  HeadlessBackend backend;
  backend.Keys({'S', key::kEsc});
  EXPECT_EQ(RunSetup(backend), 0);
  EXPECT_EQ(backend.Text().find("WARNING"), std::string::npos);
  EXPECT_EQ(DirectoryListing(), std::vector<std::string>{"ql3.dat"});
  EXPECT_EQ(ReadBytes("ql3.dat"), OddRecordSaved());
}

// The DOS read-only attribute is the file's mode, so a QL3.DAT without any
// write permission bit stops the start-up for root as for anyone.
TEST(SettingsFile, AReadOnlyFileStopsTheStartUpForRootToo) {
  TempDir dir;
  WriteBytes(kFile, Image(OddRecord()));
  fs::permissions(kFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  HeadlessBackend backend;
  EXPECT_EQ(RunSetup(backend), 5);
  ExpectReport(backend, "File access denied");
  EXPECT_EQ(ReadBytes(kFile), Image(OddRecord()));
}

TEST(SettingsFile, SaveKeepsTheFilesPermissionsAndWritesThroughALink) {
  TempDir dir;
  fs::create_directory("real");
  WriteBytes("real/QL3.DAT", Image(OddRecord()));
  fs::permissions("real/QL3.DAT", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("real/QL3.DAT", kFile);

  HeadlessBackend backend;
  backend.Keys({'S', key::kEsc});
  EXPECT_EQ(RunSetup(backend), 0);
  EXPECT_TRUE(fs::is_symlink(kFile));
  EXPECT_EQ(ReadBytes("real/QL3.DAT"), OddRecordSaved());
  EXPECT_EQ(fs::status("real/QL3.DAT").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// "Default Color Setup" followed by a save: the default colours in a file of
// the saved kind. The colour menus are not in place yet, so the working copy
// is set as that action sets it.
TEST(SettingsFile, DefaultColoursAreSavedAsTheSavedKindUnderTheNotice) {
  TempDir dir;
  WriteBytes(kFile, Image(OddRecord()));
  HeadlessBackend backend;
  backend.RecordFrames(true);
  EXPECT_EQ(pc::RunProgram(backend,
                           [] {
                             qltest::StartLibrary();
                             setup::InitErrorReporter();
                             setup::LoadOrCreateSettings();
                             setup::WorkingSettings.ColorTable = setup::DefaultColors;
                             setup::SaveSettings();
                           }),
            0);
  const Bytes file = ReadBytes(kFile);
  ASSERT_EQ(file.size(), setup::kRecordSize);
  const setup::SetupRecord saved = setup::DecodeRecord(*reinterpret_cast<const setup::RecordBytes*>(file.data()));
  EXPECT_EQ(saved.FileTitle, std::string_view(" Quorlan Version 3.0 Data File "));
  EXPECT_EQ(saved.SchemeTitle, std::string_view(" Custom Color Program File "));
  EXPECT_EQ((std::array{saved.FileMark1, saved.FileMark2, saved.FileMark3}), (std::array<std::uint16_t, 3>{9, 10, 90}));
  EXPECT_EQ(saved.ColorSlots, setup::DefaultColors.Slots);
  EXPECT_EQ(saved.BackgroundPattern, 5);
  EXPECT_EQ(saved.SpareByte, 0xA5);

  // The notice stood for a second, then went.
  bool notice_seen = false;
  for (const std::string& frame : backend.Frames())
    notice_seen |= frame.find("╔═══════════════╗") != std::string::npos &&
                   frame.find(" Saving File ") != std::string::npos && frame.find(" QL3.DAT ") != std::string::npos;
  EXPECT_TRUE(notice_seen);
  EXPECT_GE(backend.Clock(), 1000u);
  EXPECT_EQ(backend.Text().find("Saving File"), std::string::npos);
}

// Start-up failures stop the program with the report line and the error
// number as its exit code, and leave the directory as it was.
TEST(SettingsFile, AFailedStartUpReportsTheErrorAndLeavesTheDirectoryAsItWas) {
  using pc::dos::FaultOp;
  struct Case {
    const char* name;
    std::size_t file_size;  // 0: no QL3.DAT
    Fault fault;
    std::vector<std::uint16_t> keys;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"short file", setup::kRecordSize - 1, {}, {}, 100, "Read past eof"},
      // The program's own file is the first one opened (its integrity check).
      {"file that may not be written", setup::kRecordSize, {FaultOp::kOpen, 2, EACCES}, {}, 5, "File access denied"},
      {"directory that refuses a new file", 0, {FaultOp::kCreate, 1, EACCES}, {}, 5, "File access denied"},
      {"disk full while creating", 0, {FaultOp::kWrite, 1, ENOSPC}, {'G'}, 101, "Disk full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Bytes fixture = Image(OddRecord());
    fixture.resize(c.file_size);
    if (c.file_size > 0) WriteBytes(kFile, fixture);

    HeadlessBackend backend;
    for (std::uint16_t k : c.keys) backend.Key(k);
    EXPECT_EQ(RunSetup(backend, c.fault), c.code);
    ExpectReport(backend, c.message);
    if (c.file_size > 0) {
      EXPECT_EQ(ReadBytes(kFile), fixture);
      EXPECT_EQ(DirectoryListing(), std::vector<std::string>{kFile});
    } else {
      EXPECT_TRUE(DirectoryListing().empty());
    }
    EXPECT_EQ(backend.Text().find("Quorlan 3.10"), std::string::npos);  // the desktop never came
  }
}

TEST(SettingsFile, AFailedSaveLeavesTheOldFileExactlyAsItWas) {
  using pc::dos::FaultOp;
  struct Case {
    const char* name;
    Fault fault;
    std::vector<std::uint16_t> keys;  // after "Save Setup Info"
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"write refused part-way", {FaultOp::kWrite, 1, EACCES}, {}, 5, "File access denied"},
      {"disk full, the user gives up", {FaultOp::kWrite, 1, ENOSPC}, {'G'}, 101, "Disk full"},
      {"flush fails, the user gives up", {FaultOp::kCommit, 1, EIO}, {'G'}, 160, "Device write fault"},
      {"rename refused", {FaultOp::kRename, 1, EACCES}, {}, 5, "File access denied"},
      {"file no longer readable", {FaultOp::kOpen, 3, EACCES}, {}, 5, "File access denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Bytes old_file = Image(OddRecord());
    WriteBytes(kFile, old_file);

    HeadlessBackend backend;
    backend.Key('S');
    for (std::uint16_t k : c.keys) backend.Key(k);
    EXPECT_EQ(RunSetup(backend, c.fault), c.code);
    ExpectReport(backend, c.message);
    EXPECT_EQ(ReadBytes(kFile), old_file);
    EXPECT_EQ(DirectoryListing(), std::vector<std::string>{kFile});
  }
}

// Permissions as the file system gives them to an ordinary user.
struct ChildRun {
  int exit_code = -1;
  std::string report;
};

ChildRun RunSetupUnprivileged(std::initializer_list<std::uint16_t> keys) {
  const std::string result = qltest::AsNobody([&] {
    HeadlessBackend backend;
    for (std::uint16_t k : keys) backend.Key(k);
    const int code = RunSetup(backend);
    return std::to_string(code) + "\n" + backend.AfterClose();
  });
  ChildRun run;
  const std::size_t line_end = result.find('\n');
  if (line_end == std::string::npos) return run;
  run.exit_code = std::stoi(result.substr(0, line_end));
  run.report = result.substr(line_end + 1);
  return run;
}

// A file the user may not write stops the start-up. A file the user may
// write is saved also where a new file cannot take its place: in a folder
// the user may not write, or when its owner cannot be given to a new file;
// it keeps its owner and mode.
TEST(SettingsFilePermissions, WhatTheUserMayWriteIsSavedAndNothingElse) {
  struct Case {
    const char* name;
    fs::perms file_mode, directory_mode;
    int code;
  };
  using enum fs::perms;
  const fs::perms writable = all & ~(owner_exec | group_exec | others_exec);
  const fs::perms closed_folder = owner_read | owner_exec | group_read | group_exec | others_read | others_exec;
  for (Case c : {Case{"read-only QL3.DAT stops the start-up", owner_read | group_read | others_read, all, 5},
                 Case{"folder that refuses a new file: saved in place", writable, closed_folder, 0},
                 Case{"file of another owner in the user's folder: saved in place", writable, all, 0}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Bytes old_file = Image(OddRecord());
    WriteBytes(kFile, old_file);  // root's
    fs::permissions(kFile, c.file_mode);
    fs::permissions(dir.Path(), c.directory_mode);
    const ChildRun run = RunSetupUnprivileged({'S', key::kEsc});
    fs::permissions(dir.Path(), all);
    EXPECT_EQ(run.exit_code, c.code);
    if (c.code == 0) {
      EXPECT_EQ(run.report, "");
      EXPECT_EQ(ReadBytes(kFile), OddRecordSaved());
    } else {
      EXPECT_TRUE(std::regex_match(run.report, std::regex("File access denied at [0-9A-F]{4}:[0-9A-F]{4}\n")))
          << run.report;
      EXPECT_EQ(ReadBytes(kFile), old_file);
    }
    struct stat st{};
    ASSERT_EQ(stat(kFile, &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(fs::status(kFile).permissions() & all, c.file_mode);
    EXPECT_EQ(DirectoryListing(), std::vector<std::string>{kFile});
  }
}

TEST(SettingsRecord, FieldsLieAtTheirOffsetsLittleEndian) {
  setup::SetupRecord r;
  r.FileTitle.Assign("T");
  r.SchemeTitle.Assign("S");
  r.FileMark1 = 0x0102;
  r.FileMark2 = 0x0304;
  r.FileMark3 = 0x0506;
  r.ColorSlots.front() = 0x07;
  r.ColorSlots.back() = 0x08;
  r.SpareByte = 0x09;
  r.DataPath.Assign("D");
  r.AuxText1.Assign("1");
  r.AuxText2.Assign("2");
  r.EmsSupport = 0x0A;
  r.BackgroundPattern = 0x0B0C;
  const Bytes b = Image(r);
  ASSERT_EQ(b.size(), 668u);
  struct Expect {
    std::size_t at;
    std::uint8_t value;
  };
  for (Expect e : {Expect{0, 1}, {1, 'T'}, {256, 1}, {257, 'S'}, {512, 0x02}, {513, 0x01}, {514, 0x04}, {516, 0x06},
                   {517, 0x05}, {518, 0x07}, {555, 0x08}, {556, 0x09}, {557, 1}, {558, 'D'}, {593, 1}, {594, '1'},
                   {629, 1}, {630, '2'}, {665, 0x0A}, {666, 0x0C}, {667, 0x0B}})
    EXPECT_EQ(b[e.at], e.value) << "offset " << e.at;
  EXPECT_EQ(Image(setup::DecodeRecord(setup::EncodeRecord(OddRecord()))), Image(OddRecord()));
}

}  // namespace
