// Where the window's claim lives: one folder for every start of one user,
// whatever the environment says (XDG_RUNTIME_DIR unset, pointing elsewhere
// or unwritable), so that no start misses another's claim.
#ifndef QUILLIMO_UI_CLAIM_FOLDER_POSIX_H_
#define QUILLIMO_UI_CLAIM_FOLDER_POSIX_H_

#include <sys/types.h>

#include <stdexcept>
#include <string>

namespace quillimo {

// The folder is there but is not the user's alone: another user may have
// made it to take the claim (a window that never opens, or one that answers
// for ours). what() names the folder, what is wrong and the fix.
class ForeignClaimFolder : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `run_user`/UID (the user's runtime folder, /run/user/UID) when it is a
// folder of the user's alone that the user may write to; else `tmp`/
// quillimo-UID, made if it is not there. Throws ForeignClaimFolder when that
// one is not a folder of the user's alone (a symbolic link, another user's,
// open to others). Returns "" and says why in `why` when it cannot be made
// (a read-only or full /tmp).
std::string ClaimFolder(uid_t uid, std::string* why, const std::string& run_user = "/run/user",
                        const std::string& tmp = "/tmp");

// Refuses (ForeignClaimFolder) the open file `fd` at `path` unless it is a
// regular file of user `uid`'s that nobody else may write.
void CheckOwnFile(int fd, const std::string& path, uid_t uid);

}  // namespace quillimo

#endif  // QUILLIMO_UI_CLAIM_FOLDER_POSIX_H_
