#include "docview/viewer.h"

namespace docview {
void ViewDocumentation() {}
void DocProgram() { ViewDocumentation(); }
}  // namespace docview
