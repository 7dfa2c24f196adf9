// The headless backend, for tests.
//
// Input comes from a script: keys, mouse movements and buttons, the wheel and
// Ctrl-Break, taken one item per wait. Pauses and the exploding opening move
// a virtual clock at once. A wait that finds the script empty fails the test
// at once (HeadlessInputExhausted is thrown) instead of hanging.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/backend.h"
#include "pc/keys.h"  // the key words a script is written in

namespace pc {

struct HeadlessInputExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class HeadlessBackend : public Backend {
 public:
  struct Options {
    bool monochrome = false;
    bool mouse = true;
    // The pointer is known to rest on cell (12, 40) from the start, as if the
    // driver had a report of it; false: the first report only tells where it
    // is, as on a terminal.
    bool pointer_known = true;
  };
  HeadlessBackend();
  explicit HeadlessBackend(Options options);

  // --- the script ---
  HeadlessBackend& Key(std::uint16_t key);
  HeadlessBackend& Keys(std::initializer_list<std::uint16_t> keys);
  HeadlessBackend& Type(std::string_view text);  // ordinary keys
  // A bracketed paste of `text` (a line end is Enter), delivered in one wait
  // as far as the keyboard buffer has room, the rest in the next.
  HeadlessBackend& Paste(std::string_view text);
  // The pointer moves to cell (row, column), counted from 0, with these buttons held.
  HeadlessBackend& Mouse(int row, int column, int buttons = 0);
  // Press and let go in one step (reported once by the driver).
  HeadlessBackend& Click(int row, int column, int buttons);
  HeadlessBackend& Wheel(int notches);
  HeadlessBackend& Break();
  bool ScriptEmpty() const { return script_.empty(); }
  std::size_t ScriptLeft() const { return script_.size(); }

  // --- what the program showed ---
  // The screen as last presented: 25 lines of glyphs (UTF-8).
  std::string Text() const;
  // One line of glyphs, row counted from 1.
  std::string Row(int row) const;
  // The cells of row `row` (from 1), columns from..to (from 1), as glyphs.
  std::string Cells(int row, int from, int to) const;
  // 25 lines of attributes, two hex digits per cell.
  std::string Attrs() const;
  std::uint8_t CharAt(int row, int column) const;  // from 1
  std::uint8_t AttrAt(int row, int column) const;  // from 1
  // Glyphs and attributes together, for golden screens.
  std::string Dump() const;
  CursorState Cursor() const { return cursor_; }
  int PresentCount() const { return presents_; }
  int Beeps() const { return beeps_; }
  std::uint64_t Clock() const { return clock_; }
  void AdvanceClock(std::uint64_t ms) { clock_ += ms; }
  // The date and time the DOS clock reports from now on, instead of the
  // host's (fields as std::tm: years since 1900, months from 0).
  HeadlessBackend& FixLocalTime(const std::tm& when) {
    fixed_time_ = when;
    return *this;
  }
  bool IsOpen() const { return open_; }
  const std::string& AfterClose() const { return after_close_; }
  // Every screen presented, if recording was asked for.
  void RecordFrames(bool on) { record_ = on; }
  const std::vector<std::string>& Frames() const { return frames_; }

  // --- Backend ---
  BackendCaps Open() override;
  void Close() override;
  void Present(const std::uint8_t* cells, const CursorState& cursor) override;
  void WaitInput(int timeout_ms) override;
  std::uint64_t NowMs() override { return clock_; }
  void Beep() override { ++beeps_; }
  void ShowAfterClose(const std::string& text) override { after_close_ += text; }
  std::tm LocalTime() override { return fixed_time_ ? *fixed_time_ : Backend::LocalTime(); }

 private:
  struct Item {
    enum Kind { kKey, kMouse, kClick, kWheel, kBreak, kPaste } kind;
    std::uint16_t key = 0;
    int row = 0, column = 0, buttons = 0;
    std::string text;         // a paste's
    std::uint32_t paste = 0;  // its number
  };
  Options options_;
  std::deque<Item> script_;
  std::uint32_t pastes_ = 0;
  std::uint8_t cells_[4000] = {};
  CursorState cursor_;
  int presents_ = 0;
  int beeps_ = 0;
  std::uint64_t clock_ = 0;
  bool open_ = false;
  std::string after_close_;
  bool record_ = false;
  std::vector<std::string> frames_;
  std::optional<std::tm> fixed_time_;
};

}  // namespace pc
