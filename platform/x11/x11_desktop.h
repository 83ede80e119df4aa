// The X server of DISPLAY, told apart from every other by the process that
// serves the connection rather than by the display's spelling.
#ifndef QUILLIMO_PLATFORM_X11_X11_DESKTOP_H_
#define QUILLIMO_PLATFORM_X11_X11_DESKTOP_H_

#include <string>

namespace quillimo {

// "x11-" and the server's identity (SocketPeerIdentity of a connection to
// it); where the connection tells nothing, the display's name without its
// screen. "" when DISPLAY is unset or the server cannot be reached.
std::string X11DesktopIdentity();

// ":0.1" -> ":0", "unix:0" -> ":0", "host:10.0" -> "host:10": one desktop's
// names in one spelling, for a server that cannot be told by its socket.
std::string NormalisedDisplayName(const std::string& display);

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_X11_X11_DESKTOP_H_
