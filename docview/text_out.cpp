/*
 * Writes the document to a stream as text instead of showing it. WriteDocAsText resets the shared
 * Run state and picks UTF-8 or ASCII output from the locale. It then runs WriteSequence under a
 * headless backend. WriteSequence reads the document as the viewer does, joins the pieces of each
 * long line, writes the lines and records the outcome in Run. WriteDocAsText turns that outcome
 * into a stderr message and an exit code.
 */
#include "docview/text_out.h"

#include <langinfo.h>

#include <cerrno>
#include <cstring>

#include "docview/viewer.h"
#include "pc/cp437.h"
#include "pc/headless.h"
#include "pc/runtime.h"
#include "winlib/windows.h"

namespace docview {

namespace {

const pc::CountedString<79> kDocFileName = "QL.DOC";

// Shared state, because WriteSequence is run without arguments and reports back only through here.
struct TextRun {
  std::FILE* out = nullptr;
  bool utf8 = false;
  bool missing = false;  // no QL.DOC
  bool cut = false;      // the document had more lines than were written
  int write_error = 0;   // errno of a failed write
};
TextRun Run;

void WriteSequence() {
  if (!DocNamed() && !winlib::FileExists(kDocFileName)) {
    Run.missing = true;
    return;
  }
  const pc::HeapMark mark = pc::MarkHeap();
  if (DocNamed()) {
    ReadNamedDoc(mark, false);  // a tab stays a tab in the text
  } else {
    ReadDocFile(kDocFileName.View(), false, mark);
  }
  std::string line;
  // k is 32-bit so the loop ends even when DocLineCount is 65535, where a 16-bit counter would
  // wrap.
  for (std::uint32_t k = 1; k <= DocLineCount; ++k) {
    line += LineAsText(winlib::LineText(DocLines[k]), Run.utf8);
    // Pieces of a long file line gather in `line`. A 200-character line stored as 76, 76 and 48 is
    // written as one line.
    if (DocLineGoesOn[k]) continue;
    line.push_back('\n');
    // A short write ends the loop; the error is picked up by ferror below.
    if (std::fwrite(line.data(), 1, line.size(), Run.out) != line.size()) break;
    line.clear();
  }
  // errno may be zero after a stream failure; EIO is used then, so write_error is never zero on
  // failure.
  if (std::fflush(Run.out) != 0 || std::ferror(Run.out)) Run.write_error = errno != 0 ? errno : EIO;
  Run.cut = DocCut;
  pc::ReleaseHeap(mark);
}

}  // namespace

std::string LineAsText(std::string_view screen_chars, bool utf8) {
  std::string text;
  text.reserve(screen_chars.size());
  for (const char c : screen_chars) {
    const auto code = static_cast<std::uint8_t>(c);
    // Tab and printable ASCII (0x20 to 0x7E) pass unchanged; every other byte is a PC glyph code.
    if (code == '\t' || (code >= 0x20 && code < 0x7F)) {
      text.push_back(c);
    } else if (utf8) {
      text += pc::Cp437Utf8(code);
    } else {
      text.push_back(pc::Cp437Ascii(code));
    }
  }
  return text;
}

int WriteDocAsText(std::FILE* out) {
  Run = {};
  Run.out = out;
  // Only a codeset named exactly "UTF-8" gets UTF-8 output.
  Run.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  pc::HeadlessBackend backend;
  // A non-zero code is a run-time error from the file and is returned before any other outcome is
  // checked.
  const int code = pc::RunProgram(backend, WriteSequence);
  if (!backend.AfterClose().empty()) std::fputs(backend.AfterClose().c_str(), stderr);
  if (code != 0) return code;
  if (Run.missing) {
    std::fprintf(stderr, "qldoc: QL.DOC: Documentation File Not Found\n");
    return 2;
  }
  if (Run.write_error != 0) {
    std::fprintf(stderr, "qldoc: cannot write the document: %s\n", std::strerror(Run.write_error));
    return 1;
  }
  if (Run.cut) {
    // A conversion that lost the end must not pass for a whole one.
    std::fprintf(stderr, "qldoc: only the first %d lines were written: the document has more\n", DocLineLimit);
    return 1;
  }
  return 0;
}

}  // namespace docview
