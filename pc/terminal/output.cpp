#include "pc/terminal/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pc::terminal {
namespace {

// Any-motion tracking in the SGR encoding (the X10 encoding as a fallback
// for terminals without it). Basic and button-event tracking come first for
// terminals that do not know any-motion tracking.
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

bool LooksLikeMouseTerminal(const char* term) {
  std::string_view t = term == nullptr ? "" : term;
  for (std::string_view family : {"xterm", "tmux", "screen", "rxvt", "vte", "gnome", "konsole", "alacritty", "kitty", "foot"}) {
    if (t.find(family) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool TerminalOutput::Load() { return LoadCaps(nullptr, fd_, caps_) && !caps_.cup.empty(); }

void TerminalOutput::Prepare(bool utf8, const char* term) {
  const char* no_color = std::getenv("NO_COLOR");
  const bool colours = !(no_color != nullptr && *no_color != '\0');
  ColourMode mode = ColourMode::kMonochrome;
  if (colours && caps_.colours >= 16) {
    mode = ColourMode::kSixteen;
  } else if (colours && caps_.colours >= 8) {
    mode = ColourMode::kEight;
  }
  painter_.Prepare(utf8, mode, caps_.smacs.empty() ? std::string() : caps_.acsc);
  writer_.Setup(caps_, painter_);
  monochrome_ = mode == ColourMode::kMonochrome;
  mouse_ = !caps_.kmous.empty() || LooksLikeMouseTerminal(term);
  // Bracketed paste as the entry describes it; an xterm-compatible terminal
  // without the description has xterm's.
  if (caps_.paste_on.empty() && mouse_) {
    caps_.paste_on = "\x1b[?2004h";
    caps_.paste_off = "\x1b[?2004l";
  }
  if (caps_.paste_start.empty() || caps_.paste_end.empty()) {
    caps_.paste_start = "\x1b[200~";
    caps_.paste_end = "\x1b[201~";
  }
  request_shown_ = false;
  bytes_.reserve(16384);
}

void TerminalOutput::Send() {
  WriteAll(fd_, bytes_);
  bytes_.clear();
}

void TerminalOutput::MouseReporting(bool on) {
  if (mouse_) bytes_ += on ? kMouseOn : kMouseOff;
}

void TerminalOutput::Enter() {
  bytes_ += caps_.smcup;
  bytes_ += caps_.enacs;
  // The keypad in the mode the entry describes: its key strings are the
  // ones the keys then send.
  bytes_ += caps_.smkx;
  bytes_ += caps_.paste_on;
  MouseReporting(true);
  Send();
  writer_.Forget();
}

void TerminalOutput::Leave(int rows) {
  MouseReporting(false);
  bytes_ += caps_.paste_off;
  bytes_ += caps_.rmkx;
  writer_.Release(bytes_);
  if (caps_.rmcup.empty()) {
    // No alternate screen: the shell goes on below the picture.
    caps_.cup.Append(bytes_, rows - 1, 0);
    bytes_ += "\r\n";
  }
  bytes_ += caps_.rmcup;
  Send();
}

void TerminalOutput::Want(const std::uint8_t* cells, const CursorState& cursor) {
  std::memcpy(wanted_, cells, sizeof wanted_);
  have_wanted_ = true;
  cursor_ = cursor;
}

bool TerminalOutput::Draw(const std::uint8_t* cells, const CursorState& cursor) {
  if (request_shown_) {
    request_shown_ = false;
    writer_.Invalidate();
  }
  have_wanted_ = false;
  const bool shape_changed = writer_.CursorShapeChanged();
  writer_.Update(cells, cursor, bytes_);
  Send();
  return writer_.CursorShapeChanged() != shape_changed;
}

bool TerminalOutput::Draw() {
  if (have_wanted_) return Draw(wanted_, cursor_);
  // The writer keeps the cells it was last given.
  std::uint8_t last[kScreenBytes];
  CursorState cursor;
  if (!writer_.LastPicture(last, cursor)) return false;
  return Draw(last, cursor);
}

void TerminalOutput::ShowRequest(const std::vector<std::string>& lines) {
  writer_.ShowLines(lines, bytes_);
  Send();
  request_shown_ = true;
}

void TerminalOutput::ClearScreen() {
  bytes_ += caps_.sgr0;
  bytes_ += caps_.clear;
  Send();
}

std::string TerminalOutput::CrashReset(int rows) const {
  std::string reset;
  if (mouse_) reset += kMouseOff;
  reset += caps_.paste_off;
  reset += caps_.rmkx;
  if (!caps_.csr.empty()) caps_.csr.Append(reset, 0, rows - 1);
  reset += caps_.sgr0;
  if (!caps_.rmacs.empty() && reset.find(caps_.rmacs) == std::string::npos) reset += caps_.rmacs;
  reset += caps_.op;
  reset += caps_.cnorm;
  if (writer_.CursorShapeChanged()) reset += caps_.normal_cursor_shape;
  reset += caps_.rmcup;
  return reset;
}

}  // namespace pc::terminal
