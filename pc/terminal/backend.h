// The terminal backend: the emulated PC drawn on a real terminal, described
// by its terminfo entry. Only this folder knows about terminals.
#pragma once

#include <memory>
#include <string>

#include "pc/backend.h"

namespace pc {

class TerminalBackend : public Backend {
 public:
  TerminalBackend();
  ~TerminalBackend() override;

  // Empty when stdin and stdout are a terminal that can address the cursor;
  // otherwise a one-line message that says what to do.
  static std::string CheckTerminal();

  BackendCaps Open() override;
  void Close() override;
  void Present(const std::uint8_t* cells, const CursorState& cursor) override;
  void PresentLast(const std::uint8_t* cells, const CursorState& cursor) override;
  void WaitInput(int timeout_ms) override;
  std::uint64_t NowMs() override;
  void Beep() override;
  void ShowAfterClose(const std::string& text) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pc
