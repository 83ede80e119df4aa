// Whether a folder or file is the user's own: owned by the user and writable
// by nobody else. The window lists, runs and recovers only from a scripts
// folder that is, so that another user cannot plant a script or a journal
// in it (a shared working directory such as /tmp). Each system has its own
// form (ownership_posix.cc, ownership_win32.cc).
#ifndef QUILLIMO_SCRIPT_OWNERSHIP_H_
#define QUILLIMO_SCRIPT_OWNERSHIP_H_

#include <cstdio>
#include <filesystem>
#include <string>

namespace quillimo {

// What makes `path` not the user's own, as a phrase ("writable by every user
// (mode 0777)"), or "" when it is. A final link is followed: its target is
// judged, and on POSIX a link that another user owns is refused too. POSIX:
// owned by the effective user, not writable by others, writable by its group
// only when the group is the user's alone (no other user is listed in it or
// has it as their own group, as a private user group with umask 002), and no
// access list that may let others write. Windows: owned by the process's
// user, and no access entry that lets anyone but the user, SYSTEM or the
// Administrators write, delete or change it. A path that cannot be looked at
// says why.
std::string OwnershipProblem(const std::filesystem::path& path);

// The same for a file open for reading: what is read is what was judged.
std::string OwnershipProblem(std::FILE* file);

}  // namespace quillimo

#endif  // QUILLIMO_SCRIPT_OWNERSHIP_H_
