// The settings record, its file QL3.DAT, the built-in default colours and
// the working copy that the editing screens change.
//
// QL3.DAT holds one 668-byte record, little-endian, read and written field by
// field at its byte offsets. Counted strings occupy their full capacity in
// the file; the bytes after a string's length, like SpareByte, are not ours:
// whatever the file holds there is written back unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/counted_string.h"

namespace setup {

inline constexpr char kSettingsFileName[] = "QL3.DAT";
inline constexpr std::size_t kRecordSize = 668;
inline constexpr int kColorSlotCount = 38;

// Byte offsets of the fields in the record.
namespace offset {
inline constexpr std::size_t kFileTitle = 0;
inline constexpr std::size_t kSchemeTitle = 256;
inline constexpr std::size_t kFileMark1 = 512;
inline constexpr std::size_t kFileMark2 = 514;
inline constexpr std::size_t kFileMark3 = 516;
inline constexpr std::size_t kColorSlots = 518;
inline constexpr std::size_t kSpareByte = 556;
inline constexpr std::size_t kDataPath = 557;
inline constexpr std::size_t kAuxText1 = 593;
inline constexpr std::size_t kAuxText2 = 629;
inline constexpr std::size_t kEmsSupport = 665;
inline constexpr std::size_t kBackgroundPattern = 666;
}  // namespace offset

// The colour slots, in record order.
enum ColorSlot : int {
  MenuBackground = 0,
  MenuText = 1,
  MenuBorder = 2,
  MenuBarBackground = 3,
  MenuBarText = 4,
  MenuLetter = 5,
  MenuLetterBackground = 6,
  HelpBackground = 7,
  HelpBorder = 8,
  HelpText = 9,
  InputBackground = 10,
  InputBorder = 11,
  InputText = 12,
  InputHighlightBackground = 13,
  InputHighlightText = 14,
  OutputBackground = 15,
  OutputBorder = 16,
  OutputText = 17,
  OutputHighlightBackground = 18,
  OutputHighlightText = 19,
  InfoBackground = 20,
  InfoBorder = 21,
  InfoText = 22,
  DirectoryBorder = 23,
  DirectoryBackground = 24,
  DirectoryFixed1 = 25,
  DirectoryForeground = 26,
  DirectoryFixed2 = 27,
  DirectoryHighlightForeground = 28,
  DirectoryHighlightBackground = 29,
  CalculatorBackground = 30,
  CalculatorTextBorder = 31,
  FileSaveBackground = 32,
  FileSaveForeground = 33,
  FileSaveHighlightBackground = 34,
  FileSaveHighlightText = 35,
  ErrorBackground = 36,
  ErrorText = 37,
};

// The record as the file holds it.
struct SetupRecord {
  pc::CountedString<255> FileTitle;
  pc::CountedString<255> SchemeTitle;
  std::uint16_t FileMark1 = 0;
  std::uint16_t FileMark2 = 0;
  std::uint16_t FileMark3 = 0;
  std::array<std::uint8_t, kColorSlotCount> ColorSlots{};
  std::uint8_t SpareByte = 0;
  pc::CountedString<35> DataPath;
  pc::CountedString<35> AuxText1;
  pc::CountedString<35> AuxText2;
  std::uint8_t EmsSupport = 0;
  std::uint16_t BackgroundPattern = 0;
};

using RecordBytes = std::array<std::uint8_t, kRecordSize>;
RecordBytes EncodeRecord(const SetupRecord& record);
SetupRecord DecodeRecord(const RecordBytes& bytes);

// The colours of the package's screens and the number of its desktop pattern.
struct ColorTableData {
  std::array<std::uint8_t, kColorSlotCount> Slots{};
  std::uint8_t Pattern = 0;
};

// The built-in scheme: what a new QL3.DAT holds and what "Default Color
// Setup" restores.
inline constexpr ColorTableData DefaultColors{
    {7, 0, 0, 1, 15, 14, 7,        // menus
     7, 1, 0,                      // help
     1, 15, 15, 7, 0,              // input
     1, 15, 14, 7, 0,              // output
     7, 1, 0,                      // info
     0, 7, 4, 0, 14, 15, 1,        // file directory
     3, 0,                         // calculator
     4, 15, 7, 0,                  // file save
     4, 15},                       // error messages
    5};

// The settings as the editing screens change them; QL3.DAT follows only
// when they are saved.
struct WorkingSettingsData {
  ColorTableData ColorTable;
  pc::CountedString<35> DataPath;
  pc::CountedString<35> AuxText1;
  pc::CountedString<35> AuxText2;
  std::uint8_t EmsSupport = 0;
};

// The image of the file's record, and the working copy. Both are filled by
// LoadOrCreateSettings.
extern SetupRecord FileRecord;
extern WorkingSettingsData WorkingSettings;

// The module's start-up: loads QL3.DAT, or, when it is missing, warns the
// user, creates it from the defaults and loads that. It starts from a blank
// record, so a new file holds zeros where nothing gives a byte its value.
void LoadOrCreateSettings();
// QL3.DAT -> FileRecord -> WorkingSettings.
void LoadSettings();
// The defaults -> FileRecord -> a new QL3.DAT.
void WriteDefaultSettings();
// WorkingSettings -> FileRecord (over what QL3.DAT holds) -> QL3.DAT, under a
// notice window.
void SaveSettings();

// The texts the warning window shows when QL3.DAT is missing.
inline constexpr const char* kMissingFileLines[5] = {
    "The Setup Program is unable to find the Quorlan ",
    "Data File. At this point the program will create a new   ",
    "Data File that will contain the original default Settings.",
    "You will need to go through the setup program to restore ",
    "the program setup to your preferences.                   ",
};

}  // namespace setup
