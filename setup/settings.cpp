#include "setup/settings.h"

#include <algorithm>
#include <string>

#include "pc/dos.h"
#include "pc/runtime.h"
#include "setup/colours.h"
#include "winlib/console.h"
#include "winlib/windows.h"

namespace setup {

SetupRecord FileRecord;
WorkingSettingsData WorkingSettings;

namespace {

// The two kinds of file: one made from the built-in defaults, one written
// by a save. Nothing here reads these fields back.
constexpr char kDefaultFileTitle[] = " QUORLAN  Version 3.0 Data File ";
constexpr char kDefaultSchemeTitle[] = " Default Program File ";
constexpr std::uint16_t kDefaultMarks[3] = {8, 9, 91};
constexpr char kSavedFileTitle[] = " Quorlan Version 3.0 Data File ";
constexpr char kSavedSchemeTitle[] = " Custom Color Program File ";
constexpr std::uint16_t kSavedMarks[3] = {9, 10, 90};

constexpr std::uint8_t kWhiteOnBlue = ComposeAttr(kWhite, kBlue);
constexpr std::uint8_t kWhiteOnRed = ComposeAttr(kWhite, kRed);
constexpr int kBottomCentred = 5;

template <std::size_t N>
void PutString(RecordBytes& bytes, std::size_t at, const pc::CountedString<N>& text) {
  std::copy(text.Raw().begin(), text.Raw().end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

template <std::size_t N>
void GetString(const RecordBytes& bytes, std::size_t at, pc::CountedString<N>& text) {
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), N + 1, text.Raw().begin());
}

void PutWord(RecordBytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t GetWord(const RecordBytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void SetKind(const char* file_title, const char* scheme_title, const std::uint16_t (&marks)[3]) {
  FileRecord.FileTitle = file_title;
  FileRecord.SchemeTitle = scheme_title;
  FileRecord.FileMark1 = marks[0];
  FileRecord.FileMark2 = marks[1];
  FileRecord.FileMark3 = marks[2];
}

// Opens QL3.DAT for reading and writing (so that a file that may not be
// written stops the program before anything is changed) and reads its
// record into FileRecord. A file longer than the record gives its first
// 668 bytes.
void ReadRecordFile() {
  pc::dos::Handle handle = -1;
  std::uint16_t error = pc::dos::OpenFile(kSettingsFileName, pc::dos::kReadWrite, handle);
  if (error != 0) pc::RunError(error);
  RecordBytes bytes{};
  std::size_t got = 0;
  error = pc::dos::ReadFile(handle, bytes.data(), bytes.size(), got);
  if (error == 0 && got < kRecordSize) error = pc::dos::kReadPastEof;
  if (error != 0) {
    pc::dos::CloseFile(handle);
    pc::RunError(error);
  }
  FileRecord = DecodeRecord(bytes);
  error = pc::dos::CloseFile(handle);
  if (error != 0) pc::RunError(error);
}

// Writes FileRecord as the new QL3.DAT. DOS's create puts the new file in
// place only when it is closed whole, so a failure at any point (a full
// disk, a write error, a crash) leaves the old file as it was.
void WriteRecordFile() {
  pc::dos::Handle handle = -1;
  std::uint16_t error = pc::dos::CreateFile(kSettingsFileName, handle);
  if (error != 0) pc::RunError(error);
  const RecordBytes bytes = EncodeRecord(FileRecord);
  std::size_t written = 0;
  error = pc::dos::WriteFile(handle, bytes.data(), bytes.size(), written);
  if (error == 0 && written < kRecordSize) error = pc::dos::kDiskFull;
  if (error != 0) {
    pc::dos::CloseFile(handle);  // puts nothing in place after a failed write
    pc::RunError(error);
  }
  error = pc::dos::CloseFile(handle);
  if (error != 0) pc::RunError(error);
}

}  // namespace

RecordBytes EncodeRecord(const SetupRecord& record) {
  RecordBytes bytes{};
  PutString(bytes, offset::kFileTitle, record.FileTitle);
  PutString(bytes, offset::kSchemeTitle, record.SchemeTitle);
  PutWord(bytes, offset::kFileMark1, record.FileMark1);
  PutWord(bytes, offset::kFileMark2, record.FileMark2);
  PutWord(bytes, offset::kFileMark3, record.FileMark3);
  std::copy(record.ColorSlots.begin(), record.ColorSlots.end(),
            bytes.begin() + static_cast<std::ptrdiff_t>(offset::kColorSlots));
  bytes[offset::kSpareByte] = record.SpareByte;
  PutString(bytes, offset::kDataPath, record.DataPath);
  PutString(bytes, offset::kAuxText1, record.AuxText1);
  PutString(bytes, offset::kAuxText2, record.AuxText2);
  bytes[offset::kEmsSupport] = record.EmsSupport;
  PutWord(bytes, offset::kBackgroundPattern, record.BackgroundPattern);
  return bytes;
}

SetupRecord DecodeRecord(const RecordBytes& bytes) {
  SetupRecord record;
  GetString(bytes, offset::kFileTitle, record.FileTitle);
  GetString(bytes, offset::kSchemeTitle, record.SchemeTitle);
  record.FileMark1 = GetWord(bytes, offset::kFileMark1);
  record.FileMark2 = GetWord(bytes, offset::kFileMark2);
  record.FileMark3 = GetWord(bytes, offset::kFileMark3);
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset::kColorSlots), kColorSlotCount,
              record.ColorSlots.begin());
  record.SpareByte = bytes[offset::kSpareByte];
  GetString(bytes, offset::kDataPath, record.DataPath);
  GetString(bytes, offset::kAuxText1, record.AuxText1);
  GetString(bytes, offset::kAuxText2, record.AuxText2);
  record.EmsSupport = bytes[offset::kEmsSupport];
  record.BackgroundPattern = GetWord(bytes, offset::kBackgroundPattern);
  return record;
}

void LoadSettings() {
  ReadRecordFile();
  WorkingSettings.ColorTable.Slots = FileRecord.ColorSlots;
  // Assigned by value: a length byte above 35 gives the first 35 characters.
  WorkingSettings.DataPath.Assign(FileRecord.DataPath.View());
  WorkingSettings.AuxText1.Assign(FileRecord.AuxText1.View());
  WorkingSettings.AuxText2.Assign(FileRecord.AuxText2.View());
  WorkingSettings.EmsSupport = FileRecord.EmsSupport;
  WorkingSettings.ColorTable.Pattern = static_cast<std::uint8_t>(FileRecord.BackgroundPattern & 0xFF);
}

void WriteDefaultSettings() {
  SetKind(kDefaultFileTitle, kDefaultSchemeTitle, kDefaultMarks);
  FileRecord.ColorSlots = DefaultColors.Slots;
  FileRecord.DataPath.Assign("");
  FileRecord.AuxText1.Assign("");
  FileRecord.AuxText2.Assign("");
  FileRecord.EmsSupport = 0;
  FileRecord.BackgroundPattern = DefaultColors.Pattern;
  WriteRecordFile();
}

void LoadOrCreateSettings() {
  FileRecord = SetupRecord{};
  WorkingSettings = WorkingSettingsData{};

  winlib::HideCursor();
  if (winlib::FileExists(kSettingsFileName)) {
    LoadSettings();
    return;
  }
  winlib::OpenWindow({.row = 9, .column = 10, .height = 10, .width = 61, .interior_attr = kWhiteOnBlue,
      .frame_attr = kWhiteOnBlue, .style = winlib::FrameStyle::kDouble, .explode = true});
  winlib::WriteCenteredInWindow(1, "WARNING !");
  for (int line = 0; line < 5; ++line) winlib::WriteInWindow(3 + line, 2, kMissingFileLines[line]);
  winlib::WriteOnFrame(kBottomCentred, kWhiteOnBlue, " Press any key to continue ");
  // The file is there before the user is asked for the key.
  WriteDefaultSettings();
  LoadSettings();
  if (winlib::ReadKeyCode() == 0) winlib::ReadKeyCode();
  winlib::CloseWindow();
}

void SaveSettings() {
  winlib::OpenWindow({.row = 19, .column = 32, .height = 4, .width = 17, .interior_attr = kWhiteOnRed,
      .frame_attr = kWhiteOnRed, .style = winlib::FrameStyle::kDouble});
  winlib::WriteCenteredInWindow(1, " Saving File ");
  winlib::WriteCenteredInWindow(2, " QL3.DAT ");

  // What the file holds beyond the settings (SpareByte, the bytes after
  // each string) is taken from the file and written back as it is.
  ReadRecordFile();
  SetKind(kSavedFileTitle, kSavedSchemeTitle, kSavedMarks);
  FileRecord.ColorSlots = WorkingSettings.ColorTable.Slots;
  // By value, not by copying the strings whole, so that the bytes after the
  // new length stay as the file holds them.
  FileRecord.DataPath.Assign(WorkingSettings.DataPath.View());
  FileRecord.AuxText1.Assign(WorkingSettings.AuxText1.View());
  FileRecord.AuxText2.Assign(WorkingSettings.AuxText2.View());
  FileRecord.EmsSupport = WorkingSettings.EmsSupport;
  FileRecord.BackgroundPattern = WorkingSettings.ColorTable.Pattern;
  WriteRecordFile();

  winlib::PauseMs(1000);
  winlib::CloseWindow();
}

}  // namespace setup
