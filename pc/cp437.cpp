#include "pc/cp437.h"

#include <array>

namespace pc {
namespace {

// The glyph of every character code. 00h is drawn blank like the space; FFh
// is the no-break space, which terminals draw blank as well.
constexpr std::array<char32_t, 256> kGlyphs = {
    // 00h-1Fh: the pictures the PC shows for the control codes.
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 20h-7Fh: ASCII, with the house at 7Fh.
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 80h-FFh.
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

// Stand-ins for terminals that can show ASCII only: lines become + - |,
// shades and blocks #, accented letters their base letter, arrows and
// comparison signs their nearest ASCII sign; '?' where nothing is close.
constexpr char kAsciiHigh[129] =
    // 80h-8Fh Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "Cueaaaaceeeiii"
    "AA"
    // 90h-9Fh É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "E\?\?ooouuyOUc\?Y\?f"
    // A0h-AFh á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    "aiounNao\?--\?\?!<>"
    // B0h-BFh ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    "###|++++++|+++++"
    // C0h-CFh └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    "++++-++++++++-++"
    // D0h-DFh ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    "+++++++++++#####"
    // E0h-EFh α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    "a\?\?\?\?su\?\?\?\?\?\?\?\?\?"
    // F0h-FFh ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ nbsp
    "=+><\?\?/~o..\?n2# ";

static_assert(kAsciiHigh[127] != '\0', "a stand-in for every code from 80h");

constexpr char kAsciiLow[33] =
    // 00h-0Fh   ☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    " oo*****#o#\?\?\?\?*"
    // 10h-1Fh ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼
    "><|!\?\?-|^v><\?-^v";

static_assert(kAsciiLow[31] != '\0', "a stand-in for every code below 20h");

constexpr int Utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

struct Utf8Table {
  char text[256][5] = {};
};

constexpr Utf8Table MakeUtf8Table() {
  Utf8Table t;
  for (int code = 0; code < 256; ++code) {
    char32_t c = kGlyphs[code];
    char* out = t.text[code];
    switch (Utf8Length(c)) {
      case 1:
        out[0] = static_cast<char>(c);
        break;
      case 2:
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        break;
      case 3:
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        break;
      default:
        out[0] = static_cast<char>(0xF0 | (c >> 18));
        out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (c & 0x3F));
        break;
    }
  }
  return t;
}

constexpr Utf8Table kUtf8 = MakeUtf8Table();

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t code) { return kGlyphs[code]; }

const char* Cp437Utf8(std::uint8_t code) { return kUtf8.text[code]; }

int UnicodeToCp437(char32_t code_point) {
  // 00h shares the space's glyph; the space is the code that stands for it.
  if (code_point == U' ') return 0x20;
  if (code_point >= 0x21 && code_point < 0x7F) return static_cast<int>(code_point);
  for (int code = 1; code < 256; ++code) {
    if (code != 0x20 && kGlyphs[code] == code_point) return code;
  }
  return -1;
}

char Cp437Ascii(std::uint8_t code) {
  if (code < 0x20) return kAsciiLow[code];
  if (code < 0x7F) return static_cast<char>(code);
  if (code == 0x7F) return '?';
  return kAsciiHigh[code - 0x80];
}

}  // namespace pc
