#include "app/console.h"

namespace quillimo {

// A terminal is the user's own, never made for the program.
void ReleaseOwnConsole() {}

}  // namespace quillimo
