// A small program on the terminal backend for the real-terminal tests: it
// shows every character code and a sample of attributes, and reports each
// key, mouse state and break it receives, so that the tests can check what
// the terminal backend draws and decodes without depending on either
// program's screens.
//
// Screen: row 1 a title; rows 3-10 the 256 codes, 32 a row from column 1;
// row 12 one 'X' per sampled attribute (see kSampled), from column 1;
// row 20 "KEY hhhh" (the last key word, hex) and row 21 "MOUSE row col b"
// (driver position in cells and the buttons); row 22 "KEYS n" (count).
// Keys: 'q' ends (exit 0), 'd' pauses 3 s showing "PAUSE" on row 23 then
// "AWAKE", 's' crashes with SIGSEGV, a break ends with exit code 255.
// With PROBE_LOG set, the file it names gets "READY" once the probe waits,
// then a line for each key ("KEY hhhh"), each change of the mouse line
// ("MOUSE row col b") and the break ("BREAK"), for tests that cannot read
// the screen.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/mouse.h"
#include "pc/runtime.h"
#include "pc/terminal/program_front.h"

namespace {

constexpr std::uint8_t kSampled[] = {0x07, 0x0F, 0x4F, 0x1E, 0x70, 0x01, 0x00, 0x8C, 0x2A, 0x09};

void Put(int row, int column, std::uint8_t ch, std::uint8_t attr) {
  std::uint16_t segment = pc::ScreenSegment();
  auto offset = static_cast<std::uint16_t>((row * pc::kScreenColumns + column) * 2);
  pc::PokeByte(segment, offset, ch);
  pc::PokeByte(segment, static_cast<std::uint16_t>(offset + 1), attr);
}

void Text(int row, int column, const std::string& text, std::uint8_t attr = 0x07) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    Put(row, column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), attr);
  }
}

void ShowLine(int row, const std::string& text) {
  std::string padded = text;
  padded.resize(40, ' ');
  Text(row, 0, padded);
}

std::FILE* Log() {
  static std::FILE* log = [] {
    const char* path = std::getenv("PROBE_LOG");
    return path != nullptr ? std::fopen(path, "a") : nullptr;
  }();
  return log;
}

void LogLine(const std::string& line) {
  if (Log() == nullptr) return;
  std::fprintf(Log(), "%s\n", line.c_str());
  std::fflush(Log());
}

void Probe() {
  Text(0, 0, "TERMINAL PROBE", 0x1F);
  for (int code = 0; code < 256; ++code) Put(2 + code / 32, code % 32, static_cast<std::uint8_t>(code), 0x07);
  for (std::size_t i = 0; i < sizeof kSampled; ++i) Put(11, static_cast<int>(i), 'X', kSampled[i]);
  pc::Regs r;
  r.ax = 0;
  pc::Int33(r);
  int keys = 0;
  ShowLine(19, "KEY none");
  ShowLine(21, "KEYS 0");
  LogLine("READY");
  std::string mouse_line;
  for (;;) {
    if (pc::BreakPending()) {
      LogLine("BREAK");
      pc::SetExitCode(255);
      return;
    }
    while (pc::BiosKeyWaiting()) {
      std::uint16_t key = pc::BiosReadKey();
      char hex[16];
      std::snprintf(hex, sizeof hex, "KEY %04X", key);
      ShowLine(19, hex);
      LogLine(hex);
      ShowLine(21, "KEYS " + std::to_string(++keys));
      if (key == 'q') return;
      if (key == 's') std::raise(SIGSEGV);
      if (key == 'd') {
        ShowLine(22, "PAUSE");
        pc::Delay(3000);
        ShowLine(22, "AWAKE");
      }
    }
    if (pc::MouseInstalled()) {
      pc::Regs m;
      m.ax = 3;
      pc::Int33(m);
      const std::string line = "MOUSE " + std::to_string(m.dx / 8) + " " + std::to_string(m.cx / 8) + " " + std::to_string(m.bx);
      ShowLine(20, line);
      if (line != mouse_line) LogLine(line);
      mouse_line = line;
    }
    pc::WaitForInput();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const pc::ProgramFront front = {
      .name = "terminal_probe",
      .summary = "terminal_probe - shows what the terminal backend draws and reads.\n",
      .help = "",
  };
  return pc::RunOnTerminal(argc, argv, front, Probe);
}
