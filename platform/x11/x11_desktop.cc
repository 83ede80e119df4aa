#include "platform/x11/x11_desktop.h"

#include <X11/Xlib.h>

#include <cstdlib>

#include "platform/desktop.h"

namespace quillimo {

std::string NormalisedDisplayName(const std::string& display) {
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return display;
  std::string host = display.substr(0, colon);
  std::string number = display.substr(colon + 1);
  if (const size_t dot = number.find('.'); dot != std::string::npos) number.resize(dot);
  // The local transport by any of its names.
  if (host == "unix" || host == "localhost/unix") host.clear();
  return host + ":" + number;
}

std::string X11DesktopIdentity() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return "";
  // Before any other Xlib call of the process (libX11 1.8 does it itself).
  XInitThreads();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return "";
  std::string identity = SocketPeerIdentity(ConnectionNumber(display));
  if (identity.empty()) {
    identity = "name-";
    for (char c : NormalisedDisplayName(DisplayString(display))) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '-';
      identity += plain ? c : '_';
    }
  }
  XCloseDisplay(display);
  return "x11-" + identity;
}

}  // namespace quillimo
