#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "script/ownership.h"

namespace quillimo {
namespace {

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The user's name, or "uid N" when the user database has none.
std::string UserName(uid_t uid) {
  std::vector<char> buffer(4096);
  passwd entry, *found = nullptr;
  while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found != nullptr) return std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
  return "uid " + std::to_string(uid);
}

// Why group `gid` is not `user`'s alone ("user nobody is in it"), or "" when
// it is: no other user is listed in it, and none has it as their own group.
std::string SharedGroup(gid_t gid, uid_t user) {
  std::vector<char> buffer(4096);
  group entry, *found = nullptr;
  while (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr) return "has no entry in the group database, so who is in it is unknown";
  std::vector<char> user_buffer(4096);
  passwd user_entry, *user_found = nullptr;
  while (getpwuid_r(user, &user_entry, user_buffer.data(), user_buffer.size(), &user_found) ==
         ERANGE) {
    user_buffer.resize(user_buffer.size() * 2);
  }
  const std::string own_name = user_found != nullptr ? user_found->pw_name : "";
  for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member) {
    if (own_name.empty() || own_name != *member) {
      return "user " + std::string(*member) + " is in it";
    }
  }
  // Whose own group it is: the whole user database. Only asked when a folder
  // or file is group-writable at all.
  std::string other;
  setpwent();
  std::vector<char> pw_buffer(4096);
  for (;;) {
    passwd pw, *next = nullptr;
    const int error = getpwent_r(&pw, pw_buffer.data(), pw_buffer.size(), &next);
    if (error == ERANGE) {
      pw_buffer.resize(pw_buffer.size() * 2);
      continue;
    }
    if (error != 0 || next == nullptr) break;
    if (next->pw_gid == gid && next->pw_uid != user) {
      other = "it is the own group of user " + std::string(next->pw_name);
      break;
    }
  }
  endpwent();
  return other;
}

std::string GroupName(gid_t gid) {
  std::vector<char> buffer(4096);
  group entry, *found = nullptr;
  while (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  return (found != nullptr ? std::string(found->gr_name) + " " : std::string()) + "(gid " +
         std::to_string(gid) + ")";
}

// `has_acl`: an access list beside the mode, whose mask the group bits then
// show: a named user or group may write even where the owning group is the
// user's alone.
std::string Judge(const struct stat& st, bool has_acl) {
  const uid_t user = geteuid();
  if (st.st_uid != user) return "owned by another user, " + UserName(st.st_uid);
  if (st.st_mode & S_IWOTH) return "writable by every user (mode " + Octal(st.st_mode) + ")";
  if (st.st_mode & S_IWGRP) {
    if (has_acl)
      return "has an access list that may let other users write (mode " + Octal(st.st_mode) + ")";
    if (const std::string shared = SharedGroup(st.st_gid, user); !shared.empty()) {
      return "writable by group " + GroupName(st.st_gid) + " (mode " + Octal(st.st_mode) +
             "), and " + shared;
    }
  }
  return "";
}

}  // namespace

std::string OwnershipProblem(const std::filesystem::path& path) {
  struct stat link;
  if (lstat(path.c_str(), &link) != 0)
    return std::string("cannot be read: ") + std::strerror(errno);
  if (S_ISLNK(link.st_mode) && link.st_uid != geteuid()) {
    return "a link owned by another user, " + UserName(link.st_uid);
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::string("cannot be read: ") + std::strerror(errno);
  const bool has_acl = getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) > 0;
  return Judge(st, has_acl);
}

std::string OwnershipProblem(std::FILE* file) {
  const int fd = fileno(file);
  struct stat st;
  if (fstat(fd, &st) != 0) return std::string("cannot be read: ") + std::strerror(errno);
  const bool has_acl = fgetxattr(fd, "system.posix_acl_access", nullptr, 0) > 0;
  return Judge(st, has_acl);
}

}  // namespace quillimo
