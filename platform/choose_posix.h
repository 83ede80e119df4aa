// The rule by which a Linux session gets its input backend, apart from the
// backends themselves so that it is table-tested.
#ifndef QUILLIMO_PLATFORM_CHOOSE_POSIX_H_
#define QUILLIMO_PLATFORM_CHOOSE_POSIX_H_

#include <string>
#include <vector>

namespace quillimo {

// The backends to try, best first, and why those: the forced one alone; in
// a Wayland session (WAYLAND_DISPLAY set, whether or not XWayland's DISPLAY
// is too) the wlroots protocols, then uinput; otherwise X11, as before
// Wayland (with DISPLAY unset the X11 backend says so).
struct BackendChoice {
  std::vector<std::string> names;
  std::string why;          // "WAYLAND_DISPLAY is set", "--backend wlroots", ...
  bool no_session = false;  // neither DISPLAY nor WAYLAND_DISPLAY is set
};
BackendChoice ChooseBackends(const std::string& forced, const char* display,
                             const char* wayland_display);

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_CHOOSE_POSIX_H_
