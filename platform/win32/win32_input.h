// The Win32 input services, over a SendInput of the caller's choosing (tests
// give one that records or refuses).
#ifndef QUILLIMO_PLATFORM_WIN32_WIN32_INPUT_H_
#define QUILLIMO_PLATFORM_WIN32_WIN32_INPUT_H_

// input.h comes first: windows.h defines the flag names it declares as
// macros, which would rewrite its declarations.
#include "platform/input.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <memory>

namespace quillimo {

using SendInputFunction = UINT (*)(UINT count, INPUT* inputs, int size);

// InputServices::Create() is NewWin32Input(SendInput).
std::unique_ptr<InputServices> NewWin32Input(SendInputFunction send_input);

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_WIN32_WIN32_INPUT_H_
