// The input services of an X11 session: XTest injection.
#ifndef QUILLIMO_PLATFORM_X11_X11_INPUT_H_
#define QUILLIMO_PLATFORM_X11_X11_INPUT_H_

#include <memory>

#include "platform/input.h"

namespace quillimo {

// Opens $DISPLAY for injection. Throws std::runtime_error when it cannot be
// opened or lacks XTEST.
std::unique_ptr<InputServices> CreateX11Input();

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_X11_X11_INPUT_H_
