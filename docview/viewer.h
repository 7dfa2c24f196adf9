// qldoc's main sequence: QL.DOC in a full-screen scrolling list.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/runtime.h"
#include "winlib/picklist.h"

namespace docview {

// The interior shows 76 characters of a line from its second column, one
// blank column before the right border.
inline constexpr int kDocLineWidth = 76;

// The document as read: lines 1..DocLineCount, each a counted string of up to
// kDocLineWidth characters in its own block after the heap mark. DocCut is
// set when the document had more lines than the table holds.
extern winlib::LineTable DocLines;
extern std::uint16_t DocLineCount;
extern bool DocCut;

// Adds a line to DocLines, cut to kDocLineWidth characters. With the table
// full it stores nothing and marks the document as cut.
void StoreDocLine(std::string_view text);

// Reads a document into DocLines, from the first line; the caller has set the
// heap mark, and every block taken here lies after it. A failure to open or
// to close the file, or a read that fails twice in a row, ends the program
// with the run-time error of that failure.
void ReadDocFile(std::string_view name, const pc::HeapMark& mark);

void ViewDocumentation();
// The program: the console layer and the window library start, then the viewer.
void DocProgram();

}  // namespace docview
