// Which input backend InputServices::Create() makes. On Linux one build
// serves X11 and Wayland sessions, so the choice is made at run time
// (platform/linux/choose_posix.cc): the session's own, unless one is forced by
// name (--backend). Windows has one backend.
#ifndef QUILLIMO_PLATFORM_BACKEND_H_
#define QUILLIMO_PLATFORM_BACKEND_H_

#include <memory>
#include <string>
#include <vector>

namespace quillimo {

class InputServices;

// Makes every later InputServices::Create() use the backend called `name`;
// an empty name gives the choice back to the session. Returns an empty
// string, or, changing nothing, a one-line reason the name is refused.
std::string ForceBackend(const std::string& name);

// The name forced last, or "" for the session's choice.
std::string ForcedBackend();

// The names a user may choose from (for a menu), or none where the platform
// has one backend.
std::vector<std::string> BackendNames();

// The backends the session's own choice tries, best first ({"x11"} in an
// X11 session); none where the platform has one backend.
std::vector<std::string> SessionBackends();

// The backend called `name`, or with "" the session's own choice, without
// touching the forced one. Throws std::runtime_error with a one-line reason
// (what is missing and how to get it) when it cannot be had.
std::unique_ptr<InputServices> CreateBackend(const std::string& name);

// Whether what the backend `name` ("" the session's choice) holds pressed
// stays pressed once this process dies, as X11's XTest presses do (the
// compositors let go of a gone client's, the kernel of a gone device's):
// a run then needs a guardian.
bool HeldInputOutlivesProcess(const std::string& name);

// For --help: the names and how the choice is made, in lines of at most 78
// characters, each ending in a newline. Empty without a choice.
std::string BackendHelp();

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_BACKEND_H_
