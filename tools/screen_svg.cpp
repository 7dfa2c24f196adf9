#include "tools/screen_svg.h"

#include <cstdio>

namespace screensvg {
namespace {

// A VGA cell is 9 x 16 dots; these keep close to its shape while letting a
// common monospace font (advance 0.6 em, height about 1.16 em) fill the cell
// so that box-drawing lines and shades join from cell to cell.
constexpr int kCellWidth = 10;
constexpr int kCellHeight = 19;
constexpr char kFontSize[] = "16.6";
constexpr int kBaseline = 15;  // from the top of the cell
constexpr char kFontFamily[] = "'DejaVu Sans Mono', 'Liberation Mono', Consolas, Menlo, monospace";

constexpr const char* kPalette[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

int Foreground(std::uint8_t attribute) { return attribute & 0x0F; }
int Background(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }

// Code 00h, the space and FFh (no-break space) draw nothing.
bool Blank(const Cell& cell) { return cell.glyph == " " || cell.glyph == "\xC2\xA0"; }

std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Number(int n) { return std::to_string(n); }

// Splits a line into its characters, each a lead byte and its continuation
// bytes.
std::vector<std::string> Characters(std::string_view line) {
  std::vector<std::string> out;
  for (char c : line) {
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && !out.empty()) {
      out.back() += c;
    } else {
      out.emplace_back(1, c);
    }
  }
  return out;
}

// " 1F@1-80 70@20-56": an attribute for every column, from 1.
bool ParseRuns(std::string_view line, std::vector<Cell>& row) {
  std::size_t next = 1;
  std::string text(line);
  const char* at = text.c_str();
  unsigned attribute = 0, from = 0, to = 0;
  int used = 0;
  while (std::sscanf(at, " %2X@%u-%u%n", &attribute, &from, &to, &used) == 3) {
    if (from != next || to < from || to > row.size()) return false;
    for (std::size_t c = from; c <= to; ++c) row[c - 1].attribute = static_cast<std::uint8_t>(attribute);
    next = to + 1;
    at += used;
  }
  while (*at == ' ') ++at;
  return *at == '\0' && next == row.size() + 1;
}

void BackgroundRuns(std::string& svg, const std::vector<Cell>& row, int y) {
  std::size_t start = 0;
  for (std::size_t c = 1; c <= row.size(); ++c) {
    if (c < row.size() && Background(row[c].attribute) == Background(row[start].attribute)) continue;
    svg += "<rect x=\"" + Number(static_cast<int>(start) * kCellWidth) + "\" y=\"" + Number(y) + "\" width=\"" +
           Number(static_cast<int>(c - start) * kCellWidth) + "\" height=\"" + Number(kCellHeight) + "\" fill=\"" +
           kPalette[Background(row[start].attribute)] + "\"/>\n";
    start = c;
  }
}

// The glyphs of a row as runs of one colour, each character at the left
// edge of its cell. Blanks carry no colour, so they join the run around them.
void TextRuns(std::string& svg, const std::vector<Cell>& row, int y) {
  std::size_t c = 0;
  while (c < row.size()) {
    if (Blank(row[c])) {
      ++c;
      continue;
    }
    const int colour = Foreground(row[c].attribute);
    std::size_t end = c, last = c;  // last: the run's last glyph that is not blank
    for (; end < row.size(); ++end) {
      if (Blank(row[end])) continue;
      if (Foreground(row[end].attribute) != colour) break;
      last = end;
    }
    std::string xs, glyphs;
    for (std::size_t i = c; i <= last; ++i) {
      if (!xs.empty()) xs += ' ';
      xs += Number(static_cast<int>(i) * kCellWidth);
      glyphs += Escaped(row[i].glyph);
    }
    svg += "<text x=\"" + xs + "\" y=\"" + Number(y + kBaseline) + "\" fill=\"" + kPalette[colour] + "\">" + glyphs + "</text>\n";
    c = last + 1;
  }
}

}  // namespace

std::optional<Screen> ParseDump(std::string_view dump, std::string& error) {
  Screen screen;
  std::size_t at = 0;
  auto next_line = [&](std::string_view& line) {
    if (at >= dump.size()) return false;
    const std::size_t end = dump.find('\n', at);
    if (end == std::string_view::npos) return false;
    line = dump.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::string_view glyphs, runs;
  while (next_line(glyphs)) {
    const int number = static_cast<int>(screen.rows.size()) + 1;
    if (!next_line(runs)) {
      error = "row " + std::to_string(number) + " has no line of attributes";
      return std::nullopt;
    }
    std::vector<Cell> row;
    for (std::string& glyph : Characters(glyphs)) row.push_back(Cell{std::move(glyph), 0x07});
    if (screen.rows.empty()) screen.columns = static_cast<int>(row.size());
    if (row.empty() || static_cast<int>(row.size()) != screen.columns) {
      error = "row " + std::to_string(number) + " has " + std::to_string(row.size()) + " cells, not " +
              std::to_string(screen.columns);
      return std::nullopt;
    }
    if (!ParseRuns(runs, row)) {
      error = "row " + std::to_string(number) + ": the attribute runs do not cover its cells once each";
      return std::nullopt;
    }
    screen.rows.push_back(std::move(row));
  }
  if (at != dump.size() || screen.rows.empty()) {
    error = "not a screen dump";
    return std::nullopt;
  }
  return screen;
}

std::string ScreenSvg(const Screen& screen, std::string_view title) {
  const int width = screen.columns * kCellWidth;
  const int height = static_cast<int>(screen.rows.size()) * kCellHeight;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(width) + "\" height=\"" +
                    Number(height) + "\" viewBox=\"0 0 " + Number(width) + " " + Number(height) +
                    "\" font-family=\"" + kFontFamily + "\" font-size=\"" + kFontSize +
                    "\" xml:space=\"preserve\">\n<title>" + Escaped(title) + "</title>\n";
  for (std::size_t r = 0; r < screen.rows.size(); ++r) BackgroundRuns(svg, screen.rows[r], static_cast<int>(r) * kCellHeight);
  for (std::size_t r = 0; r < screen.rows.size(); ++r) TextRuns(svg, screen.rows[r], static_cast<int>(r) * kCellHeight);
  svg += "</svg>\n";
  return svg;
}

}  // namespace screensvg
