// The cost of showing the screen: TerminalBackend::Present drawing into a
// pseudo-terminal (TERM=xterm-256color), for a change of every cell and for a
// change of one cell. Reports the time per present and the bytes the
// terminal receives per present.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "pc/backend.h"
#include "pc/memory.h"
#include "pc/terminal/backend.h"

namespace {

// The backend draws on stdin/stdout; for the benchmark they are the slave
// side of a pty. A thread empties the master side as a terminal would (so a
// large update never blocks on a full pty) and counts the bytes.
class PtyTerminal {
 public:
  PtyTerminal() {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) std::abort();
    saved_in_ = dup(STDIN_FILENO);
    saved_out_ = dup(STDOUT_FILENO);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("NO_COLOR");
    reader_ = std::thread([this] {
      char buffer[65536];
      for (;;) {
        pollfd fd = {master_, POLLIN, 0};
        if (poll(&fd, 1, 50) <= 0) {
          if (stop_) return;
          continue;
        }
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return;
        bytes_ += static_cast<std::size_t>(n);
      }
    });
  }
  ~PtyTerminal() {
    stop_ = true;
    reader_.join();
    dup2(saved_in_, STDIN_FILENO);
    dup2(saved_out_, STDOUT_FILENO);
    close(saved_in_);
    close(saved_out_);
    close(slave_);
    close(master_);
  }
  // Bytes the terminal has received so far, once the output has settled.
  std::size_t Received() {
    tcdrain(slave_);
    std::size_t seen;
    do {
      seen = bytes_;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (seen != bytes_);
    return seen;
  }

 private:
  int master_ = -1, slave_ = -1, saved_in_ = -1, saved_out_ = -1;
  std::atomic<std::size_t> bytes_{0};
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

void Fill(std::vector<std::uint8_t>& cells, std::uint8_t character, std::uint8_t attribute) {
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = static_cast<std::uint8_t>(character + i / 2 % 64);
    cells[i + 1] = attribute;
  }
}

void BM_PresentFullScreenChange(benchmark::State& state) {
  PtyTerminal pty;
  pc::TerminalBackend backend;
  backend.Open();
  std::vector<std::uint8_t> a(pc::kScreenBytes), b(pc::kScreenBytes);
  Fill(a, 0x41, 0x1E);
  Fill(b, 0xB0, 0x4F);
  pc::CursorState cursor;
  cursor.visible = false;
  backend.Present(a.data(), cursor);
  std::size_t start = pty.Received();
  bool flip = false;
  for (auto _ : state) {
    backend.Present((flip ? a : b).data(), cursor);
    flip = !flip;
  }
  double bytes = static_cast<double>(pty.Received() - start);
  backend.Close();
  state.counters["bytes_per_present"] =
      benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PresentFullScreenChange);

void BM_PresentOneCellChange(benchmark::State& state) {
  PtyTerminal pty;
  pc::TerminalBackend backend;
  backend.Open();
  std::vector<std::uint8_t> cells(pc::kScreenBytes);
  Fill(cells, 0x41, 0x07);
  pc::CursorState cursor;
  cursor.row = 12;
  cursor.column = 40;
  backend.Present(cells.data(), cursor);
  std::size_t start = pty.Received();
  std::uint8_t counter = 0;
  for (auto _ : state) {
    cells[2 * (12 * 80 + 40)] = static_cast<std::uint8_t>('0' + counter++ % 10);
    backend.Present(cells.data(), cursor);
  }
  double bytes = static_cast<double>(pty.Received() - start);
  backend.Close();
  state.counters["bytes_per_present"] =
      benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PresentOneCellChange);

}  // namespace

BENCHMARK_MAIN();
