// Opening the X display, shared by the input services and the hooks so both
// fail with the same message.
#ifndef QUILLIMO_PLATFORM_X11_X11_DISPLAY_H_
#define QUILLIMO_PLATFORM_X11_X11_DISPLAY_H_

#include <X11/Xlib.h>

#include <string>

namespace quillimo {

// "\":99\"", or "(unset)" when DISPLAY is not set: for messages.
std::string DisplayNameForMessages();

// Opens $DISPLAY. Throws std::runtime_error "cannot open X display ..." when
// it cannot. The caller owns the connection (XCloseDisplay).
Display* OpenDisplayOrThrow();

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_X11_X11_DISPLAY_H_
