// Terminfo look-ups kept apart: <term.h> defines a macro for every capability
// name (lines, columns, buttons, ...), which must not meet the rest of the code.
#pragma once

namespace pc::terminal {

enum class TermCheck { kUsable, kUnknown, kCannotAddress };

// Whether terminal type `term` is known here and can move the cursor.
TermCheck CheckTermType(const char* term);

}  // namespace pc::terminal
