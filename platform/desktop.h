// Which desktop this process's window shows on, told by the desktop itself
// rather than by the way the environment spells it: ":0", "unix:0" and
// ":0.0" are one X server, two Xvfb servers of one machine are two.
#ifndef QUILLIMO_PLATFORM_DESKTOP_H_
#define QUILLIMO_PLATFORM_DESKTOP_H_

#include <string>
#include <vector>

namespace quillimo {

// The identities of the desktops a window started now reaches: the X
// server of DISPLAY, then the Wayland compositor of WAYLAND_DISPLAY (a
// Wayland session with XWayland has both: a window started with either
// variable unset is still on that desktop). Each is short and made of
// letters, digits, '-' and '.', fit for a file name. None when no desktop
// answers (the window then fails to open on its own). Linux only: a Windows
// session's named objects are that session's already.
std::vector<std::string> DesktopIdentities();

// The identity of the server at the other end of the connected socket `fd`:
// for a local socket the process that listens (its pid and start time, so
// that a pid used again is another server), else the peer's address and
// port ("tcp-127.0.0.1-6010"). "" when it cannot be told.
std::string SocketPeerIdentity(int fd);

// The identity of the Wayland compositor of WAYLAND_DISPLAY (a name in
// XDG_RUNTIME_DIR or a path), "" when it is unset or does not answer.
std::string WaylandDesktopIdentity();

// The start time (the 22nd field, in clock ticks since boot) of a
// /proc/PID/stat text, "" when the text is not one. The process's name, the
// 2nd field, may hold spaces and parentheses.
std::string StartTimeFromStat(const std::string& stat);

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_DESKTOP_H_
