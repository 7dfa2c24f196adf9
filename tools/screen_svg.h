// Pictures of the text screen: a screen dump of the headless backend (a line
// of glyphs in UTF-8, then a line of attribute runs, for every row) drawn as
// SVG, the way a VGA text screen shows it: the sixteen-colour palette, every
// glyph as text in a monospace font at the exact place of its cell. Blink is
// not shown: the background keeps its low three bits, as a picture cannot
// blink.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace screensvg {

struct Cell {
  std::string glyph;  // one character, UTF-8
  std::uint8_t attribute = 0x07;
};

// Rows of cells, all of one width.
struct Screen {
  int columns = 0;
  std::vector<std::vector<Cell>> rows;
};

// Reads a dump as HeadlessBackend::Dump() writes it. Nothing, and `error`
// says why, when the text is not one.
std::optional<Screen> ParseDump(std::string_view dump, std::string& error);

// The picture; `title` names it for readers that cannot see it.
std::string ScreenSvg(const Screen& screen, std::string_view title);

}  // namespace screensvg
