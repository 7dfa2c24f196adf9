#include "pc/runtime.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <vector>

#include "pc/backend.h"
#include "pc/machine.h"
#include "pc/machine_state.h"

namespace pc {

namespace {

// Thrown to unwind the program to RunProgram when it ends early (halt,
// run-time error, user break, a terminating signal).
struct ProgramEnd {};

struct RuntimeState {
  ExitProc exit_proc = nullptr;
  std::uint16_t exit_code = 0;
  ErrorAddress error_address;
  bool ending = false;
  std::string transcript;
  int terminating_signal = 0;
  std::unordered_set<void*> blocks;  // taken with GetMem, not yet given back
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks;
  std::size_t chunk_used = 0;
};

RuntimeState& Rt() {
  static RuntimeState state;
  return state;
}

constexpr std::size_t kChunkSize = 64 * 1024;

void FreeAll() {
  RuntimeState& rt = Rt();
  for (void* block : rt.blocks) std::free(block);
  rt.blocks.clear();
  rt.chunks.clear();
  rt.chunk_used = 0;
}

void BeginEnding() {
  RuntimeState& rt = Rt();
  if (!rt.ending) rt.transcript.clear();
  rt.ending = true;
}

std::string HexWord(std::uint16_t value) {
  char text[5];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

}  // namespace

void ResetRuntime() {
  FreeAll();
  Rt() = RuntimeState();
}

ExitProc GetExitProc() { return Rt().exit_proc; }
void SetExitProc(ExitProc proc) { Rt().exit_proc = proc; }
std::uint16_t GetExitCode() { return Rt().exit_code; }
void SetExitCode(std::uint16_t code) { Rt().exit_code = code; }
ErrorAddress GetErrorAddress() { return Rt().error_address; }
void ClearErrorAddress() { Rt().error_address = ErrorAddress(); }
bool Ending() { return Rt().ending; }
int TerminatingSignal() { return Rt().terminating_signal; }

void TranscribeConsole(char c) {
  RuntimeState& rt = Rt();
  if (!rt.ending) return;
  if (c == '\r') return;
  rt.transcript.push_back(c);
}

const std::string& EndingTranscript() { return Rt().transcript; }

[[noreturn]] void RunErrorAt(std::uint16_t code, const void* where) {
  // The location is an offset into the program image, so that it names the
  // same place in every run whatever address the image was loaded at.
  std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(where);
  Dl_info info{};
  if (where != nullptr && dladdr(where, &info) != 0 && info.dli_fbase != nullptr)
    offset -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  RuntimeState& rt = Rt();
  rt.exit_code = code;
  rt.error_address.segment = static_cast<std::uint16_t>(offset >> 16);
  rt.error_address.offset = static_cast<std::uint16_t>(offset & 0xFFFF);
  rt.error_address.set = true;
  BeginEnding();
  throw ProgramEnd();
}

[[gnu::noinline]] [[noreturn]] void RunError(std::uint16_t code) {
  // The return address lies just after the call; one byte back is inside it.
  const char* ret = static_cast<const char*>(__builtin_extract_return_addr(__builtin_return_address(0)));
  RunErrorAt(code, ret - 1);
}

[[noreturn]] void Halt(std::uint16_t code) {
  Rt().exit_code = code;
  BeginEnding();
  throw ProgramEnd();
}

void DeliverTermination(int signal_number) {
  RuntimeState& rt = Rt();
  rt.terminating_signal = signal_number;
  rt.exit_code = static_cast<std::uint16_t>(128 + signal_number);
  BeginEnding();
  throw ProgramEnd();
}

void* GetMem(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) RunError(203);
  Rt().blocks.insert(block);
  return block;
}

void FreeMem(void* block) {
  if (block == nullptr) return;
  if (Rt().blocks.erase(block) == 0) RunError(204);  // not a block of ours
  std::free(block);
}

HeapMark MarkHeap() {
  RuntimeState& rt = Rt();
  return HeapMark{rt.chunks.size(), rt.chunk_used};
}

void* MarkedAlloc(std::size_t size) {
  RuntimeState& rt = Rt();
  // Tested before rounding up, which would wrap a size near the top of the
  // range round to a small one.
  if (size > kChunkSize) RunError(203);
  size = (size + 7) & ~static_cast<std::size_t>(7);
  if (rt.chunks.empty() || rt.chunk_used + size > kChunkSize) {
    std::unique_ptr<std::uint8_t[]> chunk(new (std::nothrow) std::uint8_t[kChunkSize]);
    if (!chunk) RunError(203);
    rt.chunks.push_back(std::move(chunk));
    rt.chunk_used = 0;
  }
  void* block = rt.chunks.back().get() + rt.chunk_used;
  rt.chunk_used += size;
  return block;
}

void ReleaseHeap(const HeapMark& mark) {
  RuntimeState& rt = Rt();
  if (mark.chunk == 0) {
    rt.chunks.clear();
    rt.chunk_used = 0;
    return;
  }
  // The chunk that was current at the mark stays; every later one goes.
  rt.chunks.resize(mark.chunk);
  rt.chunk_used = mark.used;
}

int RunProgram(Backend& backend, void (*main_sequence)()) {
  ResetMachine(backend);
  RuntimeState& rt = Rt();
  // Whatever leaves here (a test's exhausted script, say), the display is
  // given back and the heap emptied.
  struct Cleanup {
    ~Cleanup() {
      CloseMachine();
      FreeAll();
    }
  } cleanup;

  try {
    main_sequence();
  } catch (const ProgramEnd&) {
  }
  BeginEnding();
  // The exit chain: each handler is taken off before it runs and may put
  // back the one it found when it joined.
  while (ExitProc proc = rt.exit_proc) {
    rt.exit_proc = nullptr;
    try {
      proc();
    } catch (const ProgramEnd&) {
    }
  }
  if (rt.error_address.set) {
    // No handler took the error: the run-time reports it itself.
    rt.transcript += "Runtime error " + std::to_string(rt.exit_code) + " at " +
                     HexWord(rt.error_address.segment) + ":" + HexWord(rt.error_address.offset) + ".\n";
  }
  PresentLastScreen();
  CloseMachine();
  if (!rt.transcript.empty()) backend.ShowAfterClose(rt.transcript);
  return rt.exit_code;
}

}  // namespace pc
