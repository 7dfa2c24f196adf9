#include "setup/error_reporter.h"

#include <array>
#include <utility>

#include "pc/runtime.h"
#include "winlib/console.h"

namespace setup {
namespace {

struct ReporterState {
  pc::ExitProc SavedExitHandler = nullptr;
  std::string StopLine;  // set by StopProgram
};

ReporterState reporter;

constexpr std::uint16_t kUserBreak = 255;

constexpr std::array<std::pair<std::uint16_t, const char*>, 44> kMessages{{
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory to execute"},
    {10, "Invalid environment"},
    {11, "Invalid media format"},
    {12, "Invalid mode on reset or append"},
    {15, "Invalid drive number for getdir"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "No more files"},
    {100, "Read past eof"},
    {101, "Disk full"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write-protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request struct length"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow"},
    {203, "Heap full"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay manager not installed"},
    {209, "Overlay file read error"},
    {210, "Object not initialized"},
}};

}  // namespace

void InitErrorReporter() {
  reporter = ReporterState{};
  // A disk that needs the user's attention (not ready, write-protected, full)
  // is offered to the user with Retry and Give up by the system itself before
  // any file operation fails, so there is no handler of our own to take out
  // of the way here: only a failure the user gives up on reaches the program.
  reporter.SavedExitHandler = pc::GetExitProc();
  pc::SetExitProc(ReportRunError);
}

std::string RunErrorMessage(std::uint16_t code) {
  for (const auto& [number, text] : kMessages)
    if (number == code) return text;
  return "Unknown error " + std::to_string(code);
}

pc::CountedString<255> HexDigits(std::uint32_t value, int width) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  while (static_cast<int>(text.size()) < width && text.size() < 255) text.insert(text.begin(), '0');
  return pc::CountedString<255>(text);
}

void ReportRunError() {
  const pc::ErrorAddress where = pc::GetErrorAddress();
  if (where.set) {
    winlib::WriteText(RunErrorMessage(pc::GetExitCode()));
    winlib::WriteText(" at ");
    winlib::WriteText(HexDigits(where.segment, 4));
    winlib::WriteText(":");
    winlib::WriteText(HexDigits(where.offset, 4));
    winlib::WriteLine();
  } else if (pc::GetExitCode() == kUserBreak) {
    winlib::WriteLine("User break");
  } else if (!reporter.StopLine.empty()) {
    winlib::WriteLine(reporter.StopLine);
  }
  pc::SetExitProc(reporter.SavedExitHandler);
  // The run-time need not report the error again; the exit code stays, so
  // that the shell learns that the program failed.
  pc::ClearErrorAddress();
}

void StopProgram(std::string_view line, std::uint16_t exit_code) {
  reporter.StopLine = std::string(line);
  pc::Halt(exit_code);
}

}  // namespace setup
