// What the Windows files share: a security descriptor that lets the user
// alone in (the scripts a recording writes, the window's named objects),
// and a system error's text.
#ifndef QUILLIMO_SCRIPT_USER_ONLY_WIN32_H_
#define QUILLIMO_SCRIPT_USER_ONLY_WIN32_H_

#include <windows.h>

#include <string>
#include <vector>

namespace quillimo {

// A DACL that lets only the process's user in, with `rights`, and takes
// none of its container's entries; with `owned`, the user is made the owner
// too. When the user's SID cannot be read, ok() is false and attributes()
// null (the system's default then applies).
class UserOnlySecurity {
 public:
  UserOnlySecurity(DWORD rights, bool owned);
  UserOnlySecurity(const UserOnlySecurity&) = delete;
  UserOnlySecurity& operator=(const UserOnlySecurity&) = delete;

  bool ok() const { return ok_; }
  // REQUIRES: ok().
  PSID user() const { return reinterpret_cast<const TOKEN_USER*>(user_.data())->User.Sid; }
  SECURITY_ATTRIBUTES* attributes() { return ok_ ? &attributes_ : nullptr; }

 private:
  std::vector<unsigned char> user_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ok_ = false;
};

// The system's text for `error`, without its closing stop and line end
// ("error N" when it has none).
std::string SystemMessage(DWORD error);

}  // namespace quillimo

#endif  // QUILLIMO_SCRIPT_USER_ONLY_WIN32_H_
