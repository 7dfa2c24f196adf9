// The run-time: the exit chain, run-time errors, the exit code and the heap.
//
// A program runs as a main sequence under RunProgram. It ends by returning,
// by Halt, by RunError, or by a user break; each way runs the exit chain: the
// current exit handler is called until none is left (a module that joins
// saves the handler it found and reinstalls it when its own runs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

class Backend;

using ExitProc = void (*)();
ExitProc GetExitProc();
void SetExitProc(ExitProc proc);

std::uint16_t GetExitCode();
void SetExitCode(std::uint16_t code);

// The code location of a run-time error: an offset from the start of the
// program image, split as segment (high 16 bits) and offset (low 16 bits),
// so that `addr2line -e <program> 0xSSSSOOOO` names the source line.
struct ErrorAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  bool set = false;
};
ErrorAddress GetErrorAddress();
void ClearErrorAddress();

// End the program with run-time error `code` raised at the caller's address.
[[noreturn]] void RunError(std::uint16_t code);
// The same with an address already known (used by RunError itself).
[[noreturn]] void RunErrorAt(std::uint16_t code, const void* where);
// End the program normally with an exit code.
[[noreturn]] void Halt(std::uint16_t code = 0);

// Memory from the heap; running out is run-time error 203.
void* GetMem(std::size_t size);
void FreeMem(void* block);

// The heap mark: blocks taken with MarkedAlloc after MarkHeap are given back
// together by ReleaseHeap, in one step.
struct HeapMark {
  std::size_t chunk = 0;
  std::size_t used = 0;
};
HeapMark MarkHeap();
void* MarkedAlloc(std::size_t size);
void ReleaseHeap(const HeapMark& mark);

// Runs a program's main sequence on a backend from a clean machine state and
// returns the process exit code. The report the program wrote on its way out
// (from the moment it began to end) is printed again once the terminal has
// been given back.
int RunProgram(Backend& backend, void (*main_sequence)());

// True once the program has begun to end (exit chain running).
bool Ending();
// Console output is copied here while the program is ending, so that the
// report line can be shown again after the terminal has been given back.
void TranscribeConsole(char c);
const std::string& EndingTranscript();

// The signal that ended the program (SIGTERM, SIGHUP), 0 if none.
int TerminatingSignal();

}  // namespace pc
