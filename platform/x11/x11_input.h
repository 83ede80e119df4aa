// The input services of an X11 session: XTest injection, and the hooks
// (XInput2 raw events).
#ifndef QUILLIMO_PLATFORM_X11_X11_INPUT_H_
#define QUILLIMO_PLATFORM_X11_X11_INPUT_H_

#include <memory>

#include "platform/hooks.h"
#include "platform/input.h"

namespace quillimo {

// Opens $DISPLAY for injection. Throws std::runtime_error when it cannot be
// opened or lacks XTEST.
std::unique_ptr<InputServices> CreateX11Input();

// Watches $DISPLAY's input. Throws std::runtime_error when it cannot be
// opened or lacks XInput 2.2.
std::unique_ptr<HookFacility> CreateX11Hooks(Dispatcher dispatch);

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_X11_X11_INPUT_H_
