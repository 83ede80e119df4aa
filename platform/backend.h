// Which input backend InputServices::Create() makes. On Linux one build
// serves X11 and Wayland sessions, so the choice is made at run time
// (platform/choose_posix.cc): the session's own, unless one is forced by
// name (--backend). Windows has one backend.
#ifndef QUILLIMO_PLATFORM_BACKEND_H_
#define QUILLIMO_PLATFORM_BACKEND_H_

#include <string>

namespace quillimo {

// Makes every later InputServices::Create() use the backend called `name`;
// an empty name gives the choice back to the session. Returns an empty
// string, or, changing nothing, a one-line reason the name is refused.
std::string ForceBackend(const std::string& name);

// For --help: the names and how the choice is made, in lines of at most 78
// characters, each ending in a newline. Empty without a choice.
std::string BackendHelp();

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_BACKEND_H_
