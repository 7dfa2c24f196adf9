// Writing to the terminal: the picture through the writer, the request to
// enlarge, the sequences that take the terminal and give it back (the
// alternate screen, line drawing, mouse reports, the cursor's shape), the
// end screen, and what a crash must undo.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/backend.h"
#include "pc/memory.h"
#include "pc/terminal/cells.h"
#include "pc/terminal/terminfo.h"
#include "pc/terminal/writer.h"

namespace pc::terminal {

// Writes all of `text` to `fd`, as far as the descriptor takes it.
void WriteAll(int fd, std::string_view text);

class TerminalOutput {
 public:
  explicit TerminalOutput(int fd) : fd_(fd) {}

  // Loads the terminal's entry. False when it is unknown or cannot address
  // the cursor.
  bool Load();
  // Gets ready to draw: the colours the terminal has (none under NO_COLOR),
  // the PC's characters in `utf8` or the terminal's own set, and mouse
  // reports where terminal type `term` has them.
  void Prepare(bool utf8, const char* term);
  bool Monochrome() const { return monochrome_; }
  bool Mouse() const { return mouse_; }
  const TermCaps& Caps() const { return caps_; }

  // Takes the terminal: the alternate screen, the line-drawing set ready,
  // the keypad in the entry's mode, bracketed paste, mouse reports. The
  // screen is drawn anew at the next update.
  void Enter();
  // Gives it back as the shell had it, `rows` being the terminal's height.
  void Leave(int rows);

  void SetSize(int rows, int columns) { writer_.SetSize(rows, columns); }
  // The picture the program wants shown, kept until the next Draw (for
  // when it cannot be drawn now).
  void Want(const std::uint8_t* cells, const CursorState& cursor);
  // Draws `cells` and the cursor where they differ from the screen. True
  // when the cursor's shape has just been changed or given back, so that a
  // crash restore is armed anew.
  bool Draw(const std::uint8_t* cells, const CursorState& cursor);
  // The same for the picture kept by Want, or else the one drawn last.
  bool Draw();
  // Everything is sent anew at the next Draw.
  void Invalidate() { writer_.Invalidate(); }
  // Shows `lines` instead of the picture; the picture comes back whole.
  void ShowRequest(const std::vector<std::string>& lines);
  // The end screen, when it is blank: one erase.
  void ClearScreen();
  void Beep() { WriteAll(fd_, caps_.bel); }

  // The sequences that undo ours, on a terminal of `rows` rows.
  std::string CrashReset(int rows) const;

 private:
  void MouseReporting(bool on);
  void Send();

  int fd_;
  TermCaps caps_;
  CellPainter painter_;
  ScreenWriter writer_;
  bool monochrome_ = true;
  bool mouse_ = false;
  std::string bytes_;  // what one update sends, written at once

  std::uint8_t wanted_[kScreenBytes] = {};
  bool have_wanted_ = false;
  CursorState cursor_;
  bool request_shown_ = false;
};

}  // namespace pc::terminal
