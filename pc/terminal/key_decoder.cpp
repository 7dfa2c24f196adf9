#include "pc/terminal/key_decoder.h"

#include <optional>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/utf8.h"

namespace pc {
namespace {

using namespace key;

struct KeySequence {
  std::string_view bytes;
  std::uint16_t key;
};

// Every escape sequence a key is known by, whatever the terminal: xterm and
// VTE, tmux and screen, rxvt, and the Linux console send the same key in
// different ways, and TERM does not reliably say which. Sequences with a
// modifier parameter are looked up here first as they are (so Ctrl+Del keeps
// its own key) and then with the modifier taken off (see Normalised).
constexpr KeySequence kSequences[] = {
    // Cursor keys: normal and application cursor mode.
    {"\x1b[A", kUp},    {"\x1bOA", kUp},    {"\x1b[B", kDown},  {"\x1bOB", kDown},
    {"\x1b[C", kRight}, {"\x1bOC", kRight}, {"\x1b[D", kLeft},  {"\x1bOD", kLeft},
    // rxvt's shifted and controlled cursor keys.
    {"\x1b[a", kUp},    {"\x1bOa", kUp},    {"\x1b[b", kDown},  {"\x1bOb", kDown},
    {"\x1b[c", kRight}, {"\x1bOc", kRight}, {"\x1b[d", kLeft},  {"\x1bOd", kLeft},
    // Home and End: VT220 style (xterm's and the Linux console's 1/4, rxvt's
    // 7/8) and the xterm/VTE letter forms.
    {"\x1b[1~", kHome}, {"\x1b[7~", kHome}, {"\x1b[H", kHome},  {"\x1bOH", kHome},
    {"\x1b[4~", kEnd},  {"\x1b[8~", kEnd},  {"\x1b[F", kEnd},   {"\x1bOF", kEnd},
    // The editing keys.
    {"\x1b[2~", kIns},  {"\x1b[3~", kDel},  {"\x1b[5~", kPgUp}, {"\x1b[6~", kPgDn},
    {"\x1b[3;5~", kCtrlDel}, {"\x1b[3^", kCtrlDel},
    // Function keys: SS3 form (xterm, VTE, tmux), VT220 numbers (rxvt, screen,
    // the Linux console from F6 on), and the Linux console's F1-F5.
    {"\x1bOP", kF1},    {"\x1bOQ", kF2},    {"\x1bOR", kF3},    {"\x1bOS", kF4},
    {"\x1b[P", kF1},    {"\x1b[Q", kF2},    {"\x1b[R", kF3},    {"\x1b[S", kF4},
    {"\x1b[11~", kF1},  {"\x1b[12~", kF2},  {"\x1b[13~", kF3},  {"\x1b[14~", kF4},
    {"\x1b[[A", kF1},   {"\x1b[[B", kF2},   {"\x1b[[C", kF3},   {"\x1b[[D", kF4},
    {"\x1b[[E", kF5},   {"\x1b[15~", kF5},  {"\x1b[17~", kF6},  {"\x1b[18~", kF7},
    {"\x1b[19~", kF8},  {"\x1b[20~", kF9},  {"\x1b[21~", kF10}, {"\x1b[23~", kF11},
    {"\x1b[24~", kF12},
    // The keypad's Enter in application keypad mode.
    {"\x1bOM", kEnter},
};

std::optional<std::uint16_t> LookUp(std::string_view sequence) {
  for (const KeySequence& entry : kSequences) {
    if (entry.bytes == sequence) return entry.key;
  }
  return std::nullopt;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The sequence with its modifier taken off: `ESC [ 1 ; 5 A` (Ctrl+Up) reads
// as `ESC [ A`, `ESC [ 5 ; 2 ~` (Shift+PgUp) as `ESC [ 5 ~`, and rxvt's
// `ESC [ 5 ^` / `$` / `@` (Ctrl, Shift, both) as `ESC [ 5 ~`. The programs
// know the plain keys only, so a modified key does what the plain one does.
// Anything else (a private-mode report, say) has no plain form: empty.
std::string Normalised(std::string_view sequence) {
  if (sequence[1] != '[') return {};
  char final_byte = sequence.back();
  std::string_view params = sequence.substr(2, sequence.size() - 3);
  std::size_t semicolon = params.find(';');
  std::string_view first = params.substr(0, semicolon);
  bool modifier = semicolon != std::string_view::npos && AllDigits(first) &&
                  AllDigits(params.substr(semicolon + 1));
  if (final_byte == '~' && modifier) return "\x1b[" + std::string(first) + "~";
  if ((final_byte == '^' || final_byte == '$' || final_byte == '@') && AllDigits(params)) {
    return "\x1b[" + std::string(params) + "~";
  }
  if (final_byte >= 'A' && final_byte <= 'Z' && modifier && first == "1") {
    return std::string("\x1b[") + final_byte;
  }
  return {};
}

DecodedInput Make(DecodedInput::Kind kind, std::size_t length, std::uint16_t key = 0) {
  DecodedInput d;
  d.kind = kind;
  d.length = length;
  d.key = key;
  return d;
}

// Not enough bytes to tell: wait for more, or, once the escape delay has run
// out, drop what there is.
DecodedInput CutOff(std::string_view bytes, bool final) {
  return final ? Make(DecodedInput::kNone, bytes.size()) : Make(DecodedInput::kIncomplete, 0);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number at `pos`; advances pos past it.
std::optional<int> ReadNumber(std::string_view bytes, std::size_t& pos) {
  if (pos >= bytes.size() || !IsDigit(bytes[pos])) return std::nullopt;
  int value = 0;
  while (pos < bytes.size() && IsDigit(bytes[pos])) {
    if (value < 100000) value = value * 10 + (bytes[pos] - '0');
    ++pos;
  }
  return value;
}

// The length of the CSI or SS3 sequence at the start of `bytes` (which begin
// with ESC [ or ESC O): parameter and intermediate bytes, then a final byte.
// 0 when the input ends before the final byte; a negative length -n when a
// byte that cannot belong to a sequence breaks it off after n bytes.
long SequenceLength(std::string_view bytes) {
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    // '$' ends rxvt's shifted keys, although it is an intermediate byte.
    if ((c >= 0x40 && c <= 0x7E) || c == '$') return static_cast<long>(i + 1);
    if (c < 0x20 || c > 0x7E) return -static_cast<long>(i);
  }
  return 0;
}

// A mouse report: b the button byte (without the X10 offset), x and y the
// cell counted from 1.
DecodedInput Mouse(int b, int x, int y, bool release, std::size_t length) {
  b &= ~(4 | 8 | 16);  // Shift, Meta, Ctrl: not told to the programs
  DecodedInput d = Make(DecodedInput::kMouse, length);
  if (b & 64) {
    // Wheel: 64 up, 65 down; sideways wheels and the extra buttons mean nothing.
    if (release || (b & 128) || (b & 3) > 1) return Make(DecodedInput::kNone, length);
    d.kind = DecodedInput::kWheel;
    d.notches = (b & 3) == 0 ? -1 : 1;
    return d;
  }
  if (b & 128) return Make(DecodedInput::kNone, length);
  int button = b & 3;
  int bit = button == 0 ? 1 : button == 2 ? 2 : 0;  // the middle button is not used
  if (b & 32) {
    d.buttons = bit;  // motion says which button is held, if any
  } else if (button == 3) {
    d.buttons = 0;  // the X10 form does not say which button went up
  } else {
    d.button = bit;
    d.down = !release;
  }
  if (x < 1 || y < 1) return Make(DecodedInput::kNone, length);
  d.row = y - 1;
  d.column = x - 1;
  return d;
}

// The PC's Alt keys: character 0 and the scan code of the key's place on
// the keyboard (Alt+Q..P 16-25, Alt+A..L 30-38, Alt+Z..M 44-50, Alt+1..0
// 120-129, Alt+- 130, Alt+= 131). Alt with any other key gives nothing.
std::optional<std::uint16_t> AltKey(char c) {
  struct Row {
    std::string_view keys;
    int first_scan;
  };
  constexpr Row kRows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}, {"1234567890-=", 120}};
  char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  for (const Row& row : kRows) {
    std::size_t at = row.keys.find(lower);
    if (at != std::string_view::npos) return Ext(static_cast<std::uint8_t>(row.first_scan + static_cast<int>(at)));
  }
  return std::nullopt;
}

// What the decoder knows of this terminal: the key strings of its entry and
// the mark that opens a bracketed paste.
struct Known {
  const std::vector<TermKey>& term_keys;
  std::string_view paste_start;

  std::optional<std::uint16_t> EntryKey(std::string_view sequence) const {
    for (const TermKey& entry : term_keys) {
      if (entry.bytes == sequence) return entry.key;
    }
    return std::nullopt;
  }
};

DecodedInput DecodeTypedUtf8(std::string_view bytes, bool final);
DecodedInput DecodeEscape(const Known& known, std::string_view bytes, bool final, bool after_escape = false);

// ESC and an ordinary key: the terminal's way of sending Alt with that key.
// It is never Esc, so Alt+x cannot close a menu by accident.
DecodedInput DecodeAlt(std::string_view bytes, bool final) {
  auto c = static_cast<unsigned char>(bytes[1]);
  if (auto alt = AltKey(static_cast<char>(c))) return Make(DecodedInput::kKey, 2, *alt);
  if (c == 0x03) return Make(DecodedInput::kNone, 1);  // a break is never swallowed
  if (c >= 0x80) {
    DecodedInput character = DecodeTypedUtf8(bytes.substr(1), final);
    if (character.kind == DecodedInput::kIncomplete) return character;
    return Make(DecodedInput::kNone, 1 + character.length);
  }
  return Make(DecodedInput::kNone, 2);
}

DecodedInput DecodeEscape(const Known& known, std::string_view bytes, bool final, bool after_escape) {
  if (bytes.size() == 1) return final ? Make(DecodedInput::kKey, 1, kEsc) : Make(DecodedInput::kIncomplete, 0);
  if (bytes[1] == 0x1B && !after_escape) {
    // ESC before a sequence: Alt with that key (rxvt sends Alt+Up as
    // ESC ESC [ A), which is the key itself. Two lone ESCs are Esc twice.
    DecodedInput rest = DecodeEscape(known, bytes.substr(1), final, true);
    if (rest.kind == DecodedInput::kIncomplete) return rest;
    if (rest.length < 2) return Make(DecodedInput::kKey, 1, kEsc);
    rest.length += 1;
    return rest;
  }
  if (bytes[1] == 0x1B) return Make(DecodedInput::kKey, 1, kEsc);
  if (bytes[1] != '[' && bytes[1] != 'O') return DecodeAlt(bytes, final);
  // ESC O alone is also Alt+Shift+O, once no sequence follows.
  if (bytes.size() == 2) return final && bytes[1] == 'O' ? DecodeAlt(bytes, final) : CutOff(bytes, final);

  if (bytes[1] == '[' && bytes[2] == 'M') {
    // X10 mouse report: button, column, row, each offset by 32.
    if (bytes.size() < 6) return CutOff(bytes, final);
    auto b = static_cast<unsigned char>(bytes[3]) - 32;
    auto x = static_cast<unsigned char>(bytes[4]) - 32;
    auto y = static_cast<unsigned char>(bytes[5]) - 32;
    return Mouse(b, x, y, false, 6);
  }
  if (bytes[1] == '[' && bytes[2] == '[') {
    // The Linux console's F1-F5: ESC [ [ A..E.
    if (bytes.size() < 4) return CutOff(bytes, final);
    auto key = known.EntryKey(bytes.substr(0, 4));
    if (!key) key = LookUp(bytes.substr(0, 4));
    return key ? Make(DecodedInput::kKey, 4, *key) : Make(DecodedInput::kNone, 4);
  }

  long length = SequenceLength(bytes);
  if (length == 0) return CutOff(bytes, final);
  if (length < 0) return Make(DecodedInput::kNone, static_cast<std::size_t>(-length));
  std::string_view sequence = bytes.substr(0, static_cast<std::size_t>(length));

  if (bytes[1] == '[' && bytes[2] == '<') {
    // SGR mouse report: ESC [ < b ; x ; y, then M (press, motion) or m (release).
    std::size_t pos = 3;
    auto b = ReadNumber(sequence, pos);
    std::optional<int> x, y;
    if (b && pos < sequence.size() && sequence[pos] == ';') x = ReadNumber(sequence, ++pos);
    if (x && pos < sequence.size() && sequence[pos] == ';') y = ReadNumber(sequence, ++pos);
    char final_byte = sequence.back();
    if (!y || pos != sequence.size() - 1 || (final_byte != 'M' && final_byte != 'm')) {
      return Make(DecodedInput::kNone, sequence.size());
    }
    return Mouse(*b, *x, *y, final_byte == 'm', sequence.size());
  }

  if (sequence == known.paste_start) return Make(DecodedInput::kPasteStart, sequence.size());
  // The terminal's own description first, then the table.
  auto key = known.EntryKey(sequence);
  if (!key) key = LookUp(sequence);
  if (!key) key = LookUp(Normalised(sequence));
  return key ? Make(DecodedInput::kKey, sequence.size(), *key) : Make(DecodedInput::kNone, sequence.size());
}

// A character typed in UTF-8: the key of its code page 437 code, or kNoGlyph
// for one the PC cannot show, so that a field can refuse it with a bell.
DecodedInput DecodeTypedUtf8(std::string_view bytes, bool final) {
  char32_t cp = 0;
  const int length = DecodeUtf8(bytes, cp);
  if (length == kUtf8CutShort) return CutOff(bytes, final);
  if (length == 0) return Make(DecodedInput::kNone, 1);
  const int code = UnicodeToCp437(cp);
  const auto key = code < 0 ? kNoGlyph : static_cast<std::uint16_t>(code);
  return Make(DecodedInput::kKey, static_cast<std::size_t>(length), key);
}

DecodedInput DecodeAny(const Known& known, std::string_view bytes, bool final) {
  if (bytes.empty()) return Make(DecodedInput::kIncomplete, 0);
  auto c = static_cast<unsigned char>(bytes[0]);
  switch (c) {
    case 0x1B:
      return DecodeEscape(known, bytes, final);
    case 0x03:
      return Make(DecodedInput::kBreak, 1);
    case '\r':
    case '\n':  // a terminal without CR translation, or a pasted line end
      return Make(DecodedInput::kKey, 1, kEnter);
    case 0x7F:
    case 0x08:  // the Backspace key sends one or the other
      return Make(DecodedInput::kKey, 1, kBackspace);
    case 0x00:
      return Make(DecodedInput::kNone, 1);
    default:
      break;
  }
  if (c < 0x80) return Make(DecodedInput::kKey, 1, c);  // printable ASCII, Tab, Ctrl+letter
  return DecodeTypedUtf8(bytes, final);
}

}  // namespace

DecodedInput InputDecoder::Decode(std::string_view bytes, bool final) {
  if (in_paste_) return DecodePasted(bytes, final);
  DecodedInput d = DecodeAny(Known{term_keys_, paste_start_}, bytes, final);
  if (d.kind == DecodedInput::kPasteStart) in_paste_ = true;
  return d;
}

// Inside a paste everything is text up to the closing mark: printable
// characters, line ends as Enter, Tab; a Ctrl-C pasted is no break, and
// other control characters (an escape sequence in the pasted text among
// them) are dropped, so pasted text never acts as a key it is not.
DecodedInput InputDecoder::DecodePasted(std::string_view bytes, bool final) {
  if (bytes.empty()) return Make(DecodedInput::kIncomplete, 0);
  if (bytes.starts_with(paste_end_)) {
    in_paste_ = false;
    return Make(DecodedInput::kPasteEnd, paste_end_.size());
  }
  const auto c = static_cast<unsigned char>(bytes[0]);
  DecodedInput d;
  if (c == 0x1B) {
    if (!final && std::string_view(paste_end_).starts_with(bytes)) return Make(DecodedInput::kIncomplete, 0);
    return Make(DecodedInput::kNone, 1);
  }
  if (c == '\r' || c == '\n') {
    d = Make(DecodedInput::kKey, 1, kEnter);
  } else if (c == '\t' || (c >= 0x20 && c < 0x7F)) {
    d = Make(DecodedInput::kKey, 1, c);
  } else if (c < 0x80) {
    return Make(DecodedInput::kNone, 1);
  } else {
    d = DecodeTypedUtf8(bytes, final);
  }
  d.pasted = d.kind == DecodedInput::kKey;
  return d;
}

}  // namespace pc
