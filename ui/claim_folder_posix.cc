#include "ui/claim_folder_posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quillimo {
namespace {

bool PrivateFolder(const struct stat& st, uid_t uid) {
  return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// What makes `st` not the user's alone, or "".
std::string WhatIsWrong(const struct stat& st, uid_t uid, bool folder) {
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (folder && !S_ISDIR(st.st_mode)) return "not a folder";
  if (!folder && !S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_uid != uid) return "owned by user " + std::to_string(st.st_uid);
  const mode_t others = folder ? 077 : 022;
  if ((st.st_mode & others) != 0) return "open to other users (mode " + Mode(st.st_mode) + ")";
  return "";
}

[[noreturn]] void Refuse(const std::string& path, const std::string& wrong, uid_t uid,
                         const struct stat& st) {
  const bool theirs = !S_ISLNK(st.st_mode) && st.st_uid != uid;
  throw ForeignClaimFolder(
      path + " is not this user's alone (" + wrong +
      "): another user may have made it to keep Quillimo's window from opening, or to answer "
      "for it; no window opens without its claim. Remove it (" +
      (theirs ? "as root: " : "") + "rm -r '" + path + "') and start again");
}

}  // namespace

std::string ClaimFolder(uid_t uid, std::string* why, const std::string& run_user,
                        const std::string& tmp) {
  const std::string runtime = run_user + "/" + std::to_string(uid);
  struct stat st;
  if (::lstat(runtime.c_str(), &st) == 0 && PrivateFolder(st, uid) &&
      ::access(runtime.c_str(), W_OK | X_OK) == 0) {
    return runtime;
  }
  const std::string folder = tmp + "/quillimo-" + std::to_string(uid);
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // Made now, by this user: a umask does not keep the user out of it.
    if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid) {
      ::chmod(folder.c_str(), 0700);
    }
  } else if (errno != EEXIST) {
    *why = folder + ": " + std::strerror(errno);
    return "";
  }
  if (::lstat(folder.c_str(), &st) != 0) {
    *why = folder + ": " + std::strerror(errno);
    return "";
  }
  if (const std::string wrong = WhatIsWrong(st, uid, true); !wrong.empty()) {
    Refuse(folder, wrong, uid, st);
  }
  return folder;
}

void CheckOwnFile(int fd, const std::string& path, uid_t uid) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    throw ForeignClaimFolder(path + ": " + std::strerror(errno));
  }
  if (const std::string wrong = WhatIsWrong(st, uid, false); !wrong.empty()) {
    Refuse(path, wrong, uid, st);
  }
}

}  // namespace quillimo
