/*
 * Sets up the qldoc command line and hands it to pc::RunOnTerminal, with DocProgram as the
 * full-screen viewer. The ProgramFront holds the help text and four handlers. TakeDocName records
 * FILE, or standard input for "-". TakeCharset records the --charset values. TakeInput reads piped
 * standard input into docview::DocInput before the terminal is taken. WriteText writes the
 * document to stdout when there is no terminal. The handlers talk to the viewer only through the
 * docview globals they set.
 */
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "docview/text_out.h"
#include "docview/viewer.h"
#include "pc/host_file.h"
#include "pc/terminal/piped_input.h"
#include "pc/terminal/program_front.h"
#include "pc/terminal/shown_name.h"

namespace {

// The most of standard input that is read: what is past it would not be
// shown.
constexpr std::size_t kInputLimit = docview::kDocMostBytes;
// Equal to the table's line count, so reading standard input stops at as many lines as DocLines
// could hold.
constexpr std::size_t kInputLineLimit = docview::kDocTableLines;

// The document the user named: one that cannot be read is reported here, in
// one line, before the terminal is taken. "-" is standard input.
int TakeDocName(const char* operand) {
  // Only the exact operand "-" means standard input; DocFileName then stays empty, and DocNamed()
  // is true through DocFromInput.
  if (std::strcmp(operand, "-") == 0) {
    docview::DocFromInput = true;
    return 0;
  }
  // An empty result means the file can be used; anything else is the message to print.
  const std::string problem = pc::HostFileProblem(operand);
  if (!problem.empty()) {
    std::fprintf(stderr, "qldoc: %s: %s\n", pc::ShownName(operand).c_str(), problem.c_str());
    // Exit status 1, as the help text gives for a FILE that cannot be read.
    return 1;
  }
  // Stored only after the check has passed, so a non-empty DocFileName always names a file that
  // could be used at this point.
  docview::DocFileName = operand;
  return 0;
}

// Each value is checked in the order given, and a later valid one overwrites an earlier one. An
// unknown value stops at once with status 2, even when a valid one follows it. For example,
// --charset=pc --charset=foo ends with 2.
int TakeCharset(char* const* names, int count) {
  for (int i = 0; i < count; ++i) {  // the last one given counts
    docview::DocCharsetChosen = docview::CharsetByName(names[i]);
    if (!docview::DocCharsetChosen) {
      std::fprintf(stderr, "qldoc: unknown character set '%s': use pc, utf-8, latin-1 or windows-1252\n",
                   pc::ShownName(names[i]).c_str());
      return 2;
    }
  }
  return 0;
}

// A document from standard input is read before the terminal is taken; the
// keys then come from the controlling terminal.
int TakeInput() {
  // With neither "-" nor a FILE named, standard input becomes the document when
  // pc::InputIsDocument says so; a named FILE always wins over a pipe.
  if (!docview::DocFromInput && docview::DocFileName.empty() && pc::InputIsDocument()) docview::DocFromInput = true;
  if (!docview::DocFromInput) return 0;
  // A terminal on standard input cannot be a document here, so this is reported as a command-line
  // error (2).
  if (isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "qldoc: standard input is a terminal: name a FILE, or send the document through a pipe\n");
    return 2;
  }
  // Fills DocInput up to both the byte and the line limit; an empty string means the read
  // succeeded.
  std::string problem = pc::ReadStandardInput(docview::DocInput, kInputLimit, kInputLineLimit);
  // Only when stdout is a terminal must the keys come from elsewhere, since stdin is spent on the
  // document. Otherwise the document is written as text and no keys are read.
  if (problem.empty() && isatty(STDOUT_FILENO)) problem = pc::KeysFromControllingTerminal();
  if (!problem.empty()) {
    std::fprintf(stderr, "qldoc: %s\n", problem.c_str());
    return 1;
  }
  return 0;
}

// Writes to stdout and passes on WriteDocAsText's exit code.
int WriteText() { return docview::WriteDocAsText(stdout); }

}  // namespace

int main(int argc, char** argv) {
  const pc::ProgramFront front = {
      .name = "qldoc",
      .summary =
          "qldoc - the documentation viewer of the Quorlan 3.10 package.\n"
          "Shows FILE, or QL.DOC from the current directory, in a full-screen scrolling list.\n"
          "FILE - or a pipe into it shows standard input; with its output not a terminal\n"
          "it writes the document out as text in the locale's character set.\n",
      .help =
          "\n"
          "  --charset=SET  read FILE in SET: pc, utf-8, latin-1 or windows-1252\n"
          "  -h, --help     show this text and exit\n"
          "  -V, --version  show the version and exit\n"
          "\n"
          "Keys: Down scrolls a line and puts the bar on the bottom row (from the\n"
          "second-last row only the bar moves), Up scrolls a line back and puts it on\n"
          "the top row; PgUp/PgDn a page, Home/End to the first or last line;\n"
          "Enter, Esc or q ends. / or Ctrl-F finds a text (Enter to find, Esc to\n"
          "cancel; accented letters typed are taken as the PC's, a character it has\n"
          "no glyph for is refused with a bell); n or F3 finds it again further on,\n"
          "N further back. Mouse:\n"
          "moving it up or down moves the bar, the wheel scrolls, the left button is\n"
          "Enter, the right button Esc.\n"
          "\n"
          "FILE's character set is told by its bytes: a byte order mark (UTF-8, UTF-16),\n"
          "well-formed UTF-8, or the PC set (code page 437) or ISO 8859-1/Windows-1252\n"
          "by what its other bytes look like; the frame names it when it is not the PC\n"
          "set. A character without a PC glyph has a stand-in ((C), TM, EUR, a letter\n"
          "without its accent) or shows as a small square. Tabs stop every 8 columns.\n"
          "Up to 65535 lines are shown. QL.DOC is read as UTF-8 when all of it is\n"
          "well-formed UTF-8 that can be shown and as PC characters otherwise, up to\n"
          "2000 lines.\n"
          "\n"
          "Exit status:\n"
          "  0        normal end, also when QL.DOC is missing (a notice says so),\n"
          "           and after writing the document out as text\n"
          "  1        no usable terminal, FILE or standard input cannot be read,\n"
          "           or the text cannot be written\n"
          "  2        a wrong argument on the command line\n"
          "  2-6      a file error: 2 file not found, 3 path not found, 4 too many\n"
          "           open files, 5 file access denied, 6 invalid file handle\n"
          "  152      drive not ready    161  read fault\n"
          "  203      out of memory\n"
          "  255      ended with Ctrl-C\n"
          "  128+N    ended by signal N (SIGTERM, SIGHUP)\n"
          "A file error prints \"Runtime error N at SSSS:OOOO.\" on the way out.\n"
          "See qldoc(1).\n",
      .operand = "FILE",
      .take_operand = TakeDocName,
      .value_option = "charset",
      .value_name = "SET",
      .take_values = TakeCharset,
      .before_terminal = TakeInput,
      .without_terminal = WriteText,
  };
  // The result of RunOnTerminal is the program's exit status.
  return pc::RunOnTerminal(argc, argv, front, docview::DocProgram);
}
