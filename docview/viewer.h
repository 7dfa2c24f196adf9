// qldoc's main sequence: QL.DOC in a full-screen scrolling list.
#pragma once

namespace docview {
void ViewDocumentation();
// The program: the console layer and the window library start, then the viewer.
void DocProgram();
}
