// The document written out as text, for when standard output is a file or a
// pipe: the viewer then converts instead of showing.
#pragma once

#include <cstdio>
#include <string>

namespace docview {

// The screen characters of one line of the document as text: each PC glyph
// as its Unicode character in UTF-8, or with `utf8` false as its ASCII
// stand-in; a tab stays a tab.
std::string LineAsText(std::string_view screen_chars, bool utf8);

// Reads the document as the viewer would (the one named, the one from
// standard input, or QL.DOC) and writes its lines to `out`, each line of the
// file whole, in the locale's character set (UTF-8, or ASCII stand-ins for
// any other). Gives the exit code: 0, a missing QL.DOC 2, a failure to
// write or a document longer than the table holds (its first lines are
// written) 1, and a failure of the file its run-time error, each said on
// stderr.
int WriteDocAsText(std::FILE* out);

}  // namespace docview
