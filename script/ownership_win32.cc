// The user's own on Windows: the owner in the security descriptor is the
// process token's user (or the Administrators group, the owner an elevated
// administrator's new files get, when the token holds it), and no entry of
// the access list grants anyone else the right to write, delete or change
// the object or its permissions. Deny entries are not weighed: an allowed
// write for Everyone or Users is refused even if a deny entry would narrow it.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <io.h>
#include <sddl.h>

#include <memory>
#include <string>
#include <vector>

#include "script/ownership.h"
#include "script/user_only_win32.h"

namespace quillimo {
namespace {

constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                     FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER |
                                     GENERIC_WRITE | GENERIC_ALL;

struct LocalFreer {
  void operator()(void* p) const { LocalFree(p); }
};

std::string Utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return "";
  std::string out(static_cast<size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// "DOMAIN\name", or the SID's text when the account cannot be looked up.
std::string AccountName(PSID sid) {
  wchar_t name[256], domain[256];
  DWORD name_size = 256, domain_size = 256;
  SID_NAME_USE use;
  if (LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use)) {
    const std::string d = Utf8(domain);
    return (d.empty() ? "" : d + "\\") + Utf8(name);
  }
  char* text = nullptr;
  if (ConvertSidToStringSidA(sid, &text)) {
    const std::string s = text;
    LocalFree(text);
    return s;
  }
  return "an unknown account";
}

// The token's user, or empty when it cannot be read.
std::vector<unsigned char> TokenUser() {
  std::vector<unsigned char> user;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return user;
  DWORD size = 0;
  GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
  user.resize(size);
  if (size == 0 || !GetTokenInformation(token, ::TokenUser, user.data(), size, &size)) user.clear();
  CloseHandle(token);
  return user;
}

bool IsAdministrators(PSID sid) { return IsWellKnownSid(sid, WinBuiltinAdministratorsSid); }

bool TokenHoldsAdministrators() {
  std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  BOOL member = FALSE;
  return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid.data(), &size) &&
         CheckTokenMembership(nullptr, sid.data(), &member) && member;
}

std::string Judge(PSID owner, PACL dacl) {
  const std::vector<unsigned char> token_user = TokenUser();
  if (token_user.empty()) return "cannot be judged: the process's user is unknown";
  PSID user = reinterpret_cast<const TOKEN_USER*>(token_user.data())->User.Sid;
  if (owner == nullptr) return "has no owner";
  if (!EqualSid(owner, user) && !(IsAdministrators(owner) && TokenHoldsAdministrators())) {
    return "owned by another user, " + AccountName(owner);
  }
  if (dacl == nullptr) return "open to every user (no access list)";
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    // Entries only for what is made inside do not apply to the object itself.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
      continue;
    }
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    if ((allowed->Mask & kWriteRights) == 0) continue;
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if (EqualSid(sid, user) || IsWellKnownSid(sid, WinLocalSystemSid) || IsAdministrators(sid) ||
        IsWellKnownSid(sid, WinCreatorOwnerSid)) {
      continue;
    }
    return "writable by " + AccountName(sid);
  }
  return "";
}

}  // namespace

std::string OwnershipProblem(const std::filesystem::path& path) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                            &owner, nullptr, &dacl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return "cannot be read: " + SystemMessage(error);
  const std::unique_ptr<void, LocalFreer> free(descriptor);
  return Judge(owner, dacl);
}

std::string OwnershipProblem(std::FILE* file) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = GetSecurityInfo(handle, SE_FILE_OBJECT,
                                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                      &owner, nullptr, &dacl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return "cannot be read: " + SystemMessage(error);
  const std::unique_ptr<void, LocalFreer> free(descriptor);
  return Judge(owner, dacl);
}

}  // namespace quillimo
