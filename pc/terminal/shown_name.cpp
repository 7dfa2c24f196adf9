#include "pc/terminal/shown_name.h"

#include <langinfo.h>

#include <cstring>

#include "pc/utf8.h"

namespace pc {
namespace {

void AppendOctal(std::string& out, unsigned char byte) {
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

}  // namespace

std::string ShownName(std::string_view name) {
  // Beyond ASCII only a UTF-8 locale's characters are known to be text; in
  // any other set a byte from 80h to 9Fh may be a control.
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::string out;
  while (!name.empty()) {
    const auto c = static_cast<unsigned char>(name[0]);
    std::size_t length = 1;
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c < 0x80) {
      AppendOctal(out, c);  // the other controls and DEL
    } else {
      char32_t cp = 0;
      const int n = utf8 ? DecodeUtf8(name, cp) : 0;
      // The C1 controls and the line and paragraph separators are no text.
      if (n > 0 && cp >= 0xA0 && cp != 0x2028 && cp != 0x2029) {
        length = static_cast<std::size_t>(n);
        out.append(name.substr(0, length));
      } else {
        AppendOctal(out, c);
      }
    }
    name.remove_prefix(length);
  }
  return out;
}

}  // namespace pc
