// Draws a screen dump of the headless backend as an SVG picture.
//   screen_svg [--title TEXT] [DUMP-FILE]     (the dump from standard input without a file)
// The picture goes to standard output.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/screen_svg.h"

int main(int argc, char** argv) {
  std::string title = "Screen";
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--title" && i + 1 < argc) {
      title = argv[++i];
    } else if (file == nullptr && !arg.empty() && arg[0] != '-') {
      file = argv[i];
    } else {
      std::fprintf(stderr, "usage: screen_svg [--title TEXT] [DUMP-FILE]\n");
      return 2;
    }
  }
  std::string dump;
  if (file != nullptr) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "screen_svg: cannot read %s\n", file);
      return 1;
    }
    dump.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    dump.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  std::string error;
  const auto screen = screensvg::ParseDump(dump, error);
  if (!screen) {
    std::fprintf(stderr, "screen_svg: %s\n", error.c_str());
    return 1;
  }
  std::cout << screensvg::ScreenSvg(*screen, title);
  return std::cout.flush() ? 0 : 1;
}
