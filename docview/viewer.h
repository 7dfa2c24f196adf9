// qldoc's main sequence: a document (QL.DOC, or the file the user named) in
// a full-screen scrolling list.
#pragma once

#include <bitset>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "docview/charset_guess.h"
#include "pc/runtime.h"
#include "winlib/picklist.h"

namespace docview {

// The interior shows 76 characters of a line from its second column, one
// blank column before the right border.
inline constexpr int kDocLineWidth = 76;

// The most lines the table holds: QL.DOC keeps the pick list's 2000, a
// document the user names may have as many as a line number can count.
inline constexpr int kDocTableLines = winlib::kMaxLongListLines;
using DocTable = std::array<winlib::LineRef, kDocTableLines + 1>;
// The most of a named document's bytes that can reach the table: every line
// it holds, were each a full line of four-byte characters. Reading standard
// input, and telling a document's character set, stop there.
inline constexpr std::size_t kDocMostBytes = static_cast<std::size_t>(kDocTableLines + 1) * kDocLineWidth * 4;

// The document as read: lines 1..DocLineCount, each a counted string of up to
// kDocLineWidth characters in a block of its own length after the heap mark.
// A line of the file longer than that is stored in pieces, every one but the
// last full; DocLineGoesOn[k] says that line k is such a piece and the next
// line goes on with the same line of the file. DocCut is set when the
// document had more lines than DocLineLimit. DocShownCharset is the
// character set the document was read in.
extern DocTable DocLines;
extern std::uint16_t DocLineCount;
extern std::bitset<kDocTableLines + 1> DocLineGoesOn;
extern bool DocCut;
extern std::uint16_t DocLineLimit;
extern DocCharset DocShownCharset;

// The file the user named on the command line, a host path as it stands;
// empty: QL.DOC in the current folder, found by the DOS name rules.
extern std::string DocFileName;
// The document came on standard input: DocInput holds its bytes, in
// blocks, until it is read (each given back as soon as it has been).
extern bool DocFromInput;
extern std::deque<std::string> DocInput;
// The character set given with --charset; none: told by the bytes.
extern std::optional<DocCharset> DocCharsetChosen;

// Adds a line to DocLines, cut to kDocLineWidth characters. With the table
// full it stores nothing and marks the document as cut.
void StoreDocLine(std::string_view text);

// Reads a document into DocLines, from the first line: `name` is a DOS name,
// or with `host_path` a host path as it stands. The caller has set the heap
// mark, and every block taken here lies after it. The document is read as
// UTF-8 when all of it that is read is well-formed UTF-8 whose every
// character can be shown, and in the PC character set otherwise. A failure
// to open or to close the file, or a read that fails twice in a row, ends
// the program with the run-time error of that failure.
void ReadDocFile(std::string_view name, bool host_path, const pc::HeapMark& mark);

// Reads the document the user named (DocFileName) or the one that came on
// standard input (DocFromInput) into DocLines, up to kDocTableLines lines,
// in DocCharsetChosen or else the set its bytes show (see CharsetEvidence;
// UTF-16 with its byte order mark is read as the same characters in
// UTF-8). With `expand_tabs` a tab advances to the next multiple of 8
// columns of the line of the file; without, it stays a tab. A failure of
// the file ends the program with its run-time error, as ReadDocFile's do.
void ReadNamedDoc(const pc::HeapMark& mark, bool expand_tabs = true);
// The same in steps, so that the first page can be shown before the rest is
// read: made, it tells the set and opens the document; ReadFirst reads whole
// lines until the table holds `lines` or more, ReadRest all that is left.
// The set of a file is told at first from its first 64 KiB, then from all
// of it in ReadRest; where the two differ ReadRest reads the document again
// from its start (the lines stored so far are given back to `mark`).
class NamedDocReader {
 public:
  explicit NamedDocReader(const pc::HeapMark& mark, bool expand_tabs = true);
  ~NamedDocReader();
  NamedDocReader(const NamedDocReader&) = delete;
  NamedDocReader& operator=(const NamedDocReader&) = delete;
  void ReadFirst(std::uint16_t lines);
  void ReadRest();
  // Lines are still to be read.
  bool Pending() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether a document other than QL.DOC is shown.
inline bool DocNamed() { return DocFromInput || !DocFileName.empty(); }

void ViewDocumentation();
// The program: the console layer and the window library start, then the viewer.
void DocProgram();

}  // namespace docview
