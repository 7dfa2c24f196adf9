// Reading the terminal: the host queue behind the BIOS keyboard buffer, a
// break that acts wherever it stands, pastes numbered for the keyboard.
#include "pc/terminal/input.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "pc/bios.h"
#include "pc/headless.h"
#include "pc/machine.h"

namespace {

using namespace pc;

// The bytes a terminal sends, in a pipe the input reads as it would the
// terminal.
class FakeTerminal {
 public:
  FakeTerminal() {
    EXPECT_EQ(pipe(fds_), 0);
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    input_.Start({}, "\x1b[200~", "\x1b[201~");
  }
  ~FakeTerminal() {
    close(fds_[0]);
    close(fds_[1]);
  }
  // Sends `bytes`; the input reads all of them and decodes.
  void Send(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    for (std::size_t read = 0; read < bytes.size(); read += 4096) input_.Read(fds_[0]);
    input_.Decode(false, false);
  }
  terminal::TerminalInput& Input() { return input_; }

 private:
  int fds_[2] = {-1, -1};
  terminal::TerminalInput input_;
};

// A break behind 10,000 bytes waiting for the BIOS buffer acts at once.
TEST(TerminalInput, ABreakActsBehindAnyBacklog) {
  HeadlessBackend backend;
  ResetMachine(backend);
  FakeTerminal terminal;
  terminal.Send(std::string(10000, 'x'));
  EXPECT_TRUE(terminal.Input().Backlog());
  EXPECT_FALSE(BreakPending());
  terminal.Send("\x03");
  EXPECT_TRUE(BreakPending());
  EXPECT_FALSE(terminal.Input().Backlog());
}

// No key is lost: what does not fit the BIOS buffer waits in the host queue
// and follows in order as the program takes keys.
TEST(TerminalInput, KeysWaitForRoomInOrder) {
  HeadlessBackend backend;
  ResetMachine(backend);
  FakeTerminal terminal;
  std::string typed;
  for (int i = 0; i < 500; ++i) typed += static_cast<char>('a' + i % 26);
  terminal.Send(typed + "\x1b[A");
  std::string read;
  while (BiosKeyWaiting() || terminal.Input().Backlog()) {
    if (!BiosKeyWaiting()) terminal.Input().Decode(false, false);
    read += static_cast<char>(BiosReadKey());
  }
  EXPECT_EQ(read, typed + '\0');
}

// A paste in a field: its keys are numbered as one paste, and a line end in
// it ends the edit; the rest of it, still in the host queue, is dropped with
// one bell and never reaches the next reader.
TEST(TerminalInput, APasteCutWhenItsFieldEnds) {
  HeadlessBackend backend;
  ResetMachine(backend);
  FakeTerminal terminal;
  terminal.Send("\x1b[200~ab\r" + std::string(100, 'Q') + "\x1b[201~z");
  AcceptPastedText(true);
  std::string field;
  for (std::uint16_t key; (key = BiosReadKey()) != 13;) field += static_cast<char>(key);
  AcceptPastedText(false);
  EXPECT_EQ(field, "ab");
  EXPECT_EQ(backend.Beeps(), 1);
  while (terminal.Input().Backlog()) terminal.Input().Decode(false, false);
  EXPECT_EQ(BiosReadKey(), 'z');
  EXPECT_FALSE(BiosKeyWaiting());
  EXPECT_EQ(backend.Beeps(), 1);
}

}  // namespace
