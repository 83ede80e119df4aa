#include "platform/x11/x11_display.h"

#include <cstdlib>
#include <stdexcept>

namespace quillimo {

std::string DisplayNameForMessages() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr) return "(unset)";
  return std::string("\"") + name + "\"";
}

Display* OpenDisplayOrThrow() {
  // Our connections live on different threads (GUI, playback worker, hook
  // reader). libX11 1.8 and later do this on their own; it is idempotent.
  XInitThreads();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    throw std::runtime_error("cannot open X display " + DisplayNameForMessages());
  }
  return display;
}

}  // namespace quillimo
