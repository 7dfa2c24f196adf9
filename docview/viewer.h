// qldoc's main sequence: a document (QL.DOC, or the file the user named) in
// a full-screen scrolling list.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/runtime.h"
#include "winlib/picklist.h"

namespace docview {

// The interior shows 76 characters of a line from its second column, one
// blank column before the right border.
inline constexpr int kDocLineWidth = 76;

// The document as read: lines 1..DocLineCount, each a counted string of up to
// kDocLineWidth characters in its own block after the heap mark. A line of
// the file longer than that is stored in pieces, every one but the last
// full; DocLineGoesOn[k] says that line k is such a piece and the next line
// goes on with the same line of the file. DocCut is set when the document
// had more lines than the table holds.
extern winlib::LineTable DocLines;
extern std::uint16_t DocLineCount;
extern std::bitset<winlib::kMaxListLines + 1> DocLineGoesOn;
extern bool DocCut;

// The file the user named on the command line, a host path as it stands;
// empty: QL.DOC in the current folder, found by the DOS name rules.
extern std::string DocFileName;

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

void ViewDocumentation();
// The program: the console layer and the window library start, then the viewer.
void DocProgram();

}  // namespace docview
