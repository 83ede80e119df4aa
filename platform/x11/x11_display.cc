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
  // Libraries above us may use Xlib from several threads; harmless if some
  // other code called it first.
  XInitThreads();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    throw std::runtime_error("cannot open X display " + DisplayNameForMessages());
  }
  return display;
}

}  // namespace quillimo
