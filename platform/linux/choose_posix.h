// The rule by which a Linux session gets its input backend, apart from the
// backends themselves so that it is table-tested.
#ifndef QUILLIMO_PLATFORM_LINUX_CHOOSE_POSIX_H_
#define QUILLIMO_PLATFORM_LINUX_CHOOSE_POSIX_H_

#include <functional>
#include <string>
#include <vector>

namespace quillimo {

// Whether the displays the environment names answer, asked only where the
// choice depends on it (both set, nothing forced). By default both do.
struct SessionProbes {
  std::function<bool()> wayland_answers = [] { return true; };
  std::function<bool()> x11_answers = [] { return true; };
};

// The backends to try, best first, and why those: the forced one alone; in
// a Wayland session (WAYLAND_DISPLAY set, whether or not XWayland's DISPLAY
// is too) the wlroots protocols, then uinput, then mutter's remote-desktop
// service (GNOME without /dev/uinput); otherwise X11, as before
// Wayland (with DISPLAY unset the X11 backend says so). A WAYLAND_DISPLAY
// that does not answer beside a DISPLAY that does (a Wayland login's
// leftover in a terminal of an X11 session) is an X11 session, with a note.
struct BackendChoice {
  std::vector<std::string> names;
  std::string why;          // "WAYLAND_DISPLAY is set", "--backend wlroots", ...
  bool no_session = false;  // neither DISPLAY nor WAYLAND_DISPLAY is set
  std::string note{};       // one line for the user, or ""
};
BackendChoice ChooseBackends(const std::string& forced, const char* display,
                             const char* wayland_display, const SessionProbes& probes = {});

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_LINUX_CHOOSE_POSIX_H_
