// The program's "--guardian" mode (platform/guardian.h).
#ifndef QUILLIMO_APP_GUARDIAN_MAIN_H_
#define QUILLIMO_APP_GUARDIAN_MAIN_H_

#include <istream>

#include "platform/input.h"

namespace quillimo {

// Reads what a run holds from `in` until it ends, then lets go of what is
// still held through `input` (made before, so that a dying run is answered
// at once). Returns the exit status.
int RunGuardian(std::istream& in, InputServices& input);

}  // namespace quillimo

#endif  // QUILLIMO_APP_GUARDIAN_MAIN_H_
