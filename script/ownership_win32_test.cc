// The scripts folder and its files on Windows: owners and access lists, set
// on real files.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "script/library.h"
#include "script/ownership.h"
#include "script/script.h"
#include "script/utf8_path.h"
#include "tests/unit/test_support.h"

namespace quillimo {
namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> WellKnown(WELL_KNOWN_SID_TYPE type) {
  std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) sid.clear();
  return sid;
}

std::vector<unsigned char> CurrentUser() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  CloseHandle(token);
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

struct Ace {
  std::vector<unsigned char> sid;
  DWORD mask;
  BYTE flags = 0;
};

// Gives `path` exactly these allowed entries (nothing inherited).
bool SetAccess(const fs::path& path, const std::vector<Ace>& aces) {
  DWORD size = sizeof(ACL);
  for (const Ace& a : aces) size += sizeof(ACCESS_ALLOWED_ACE) + static_cast<DWORD>(a.sid.size());
  std::vector<unsigned char> buffer(size);
  PACL acl = reinterpret_cast<PACL>(buffer.data());
  if (!InitializeAcl(acl, size, ACL_REVISION)) return false;
  for (const Ace& a : aces) {
    if (!AddAccessAllowedAceEx(acl, ACL_REVISION, a.flags, a.mask,
                               const_cast<unsigned char*>(a.sid.data()))) {
      return false;
    }
  }
  std::wstring name = path.wstring();
  return SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
}

// Whether the system kept an allowed entry for each of these accounts: wine
// makes a file's access list up from its Unix mode (SYSTEM, the user and
// Everyone) and keeps no other entry.
bool Kept(const fs::path& path, const std::vector<Ace>& aces) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring name = path.wstring();
  if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, &owner, nullptr,
                            &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool all = dacl != nullptr;
  for (const Ace& a : aces) {
    bool found = false;
    for (DWORD i = 0; all && i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      if (GetAce(dacl, i, &ace) && EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart,
                                            const_cast<unsigned char*>(a.sid.data()))) {
        found = true;
      }
    }
    all = all && found;
  }
  LocalFree(descriptor);
  return all;
}

bool OwnerIs(const fs::path& path, const std::vector<unsigned char>& sid) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring name = path.wstring();
  if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool is = owner != nullptr && EqualSid(owner, const_cast<unsigned char*>(sid.data()));
  LocalFree(descriptor);
  return is;
}

TEST(OwnershipWin32Test, OnlyTheUserAndTheSystemMayWrite) {
  ScopedTempDir temp;
  const fs::path folder = temp.path() / "scripts";
  const auto user = CurrentUser();
  const auto everyone = WellKnown(WinWorldSid);
  const auto users = WellKnown(WinBuiltinUsersSid);
  const auto authenticated = WellKnown(WinAuthenticatedUserSid);
  const auto system = WellKnown(WinLocalSystemSid);
  const auto admins = WellKnown(WinBuiltinAdministratorsSid);
  constexpr DWORD kRead = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
  const struct Case {
    const char* name;
    std::vector<Ace> aces;
    const char* problem;  // "" when the user's own
  } cases[] = {
      {"the user alone", {{user, FILE_ALL_ACCESS}}, ""},
      {"as a profile folder is",
       {{user, FILE_ALL_ACCESS}, {system, FILE_ALL_ACCESS}, {admins, FILE_ALL_ACCESS}},
       ""},
      {"everyone may read", {{user, FILE_ALL_ACCESS}, {everyone, kRead}}, ""},
      {"everyone may write", {{user, FILE_ALL_ACCESS}, {everyone, FILE_ALL_ACCESS}}, "Everyone"},
      {"users may add files", {{user, FILE_ALL_ACCESS}, {users, kRead | FILE_ADD_FILE}}, "Users"},
      {"authenticated users may change it",
       {{user, FILE_ALL_ACCESS}, {authenticated, kRead | DELETE}},
       "Authenticated Users"},
      {"users may change its permissions", {{user, FILE_ALL_ACCESS}, {users, WRITE_DAC}}, "Users"},
      // For what is made inside only: not a right on the folder itself.
      {"inherit-only write for everyone",
       {{user, FILE_ALL_ACCESS},
        {everyone, FILE_ALL_ACCESS, OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE}},
       ""},
  };
  int judged = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directory(folder);
    ASSERT_TRUE(SetAccess(folder, c.aces));
    if (!Kept(folder, c.aces)) {
      std::cout << "not kept by this system, skipped: " << c.name << "\n";
      continue;
    }
    ++judged;
    const std::string problem = ScriptsFolderProblem(folder);
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find("writable by "), std::string::npos) << problem;
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
      EXPECT_NE(problem.find("; its scripts are not listed, run or recovered"), std::string::npos);
    }
  }
  EXPECT_GE(judged, 4);  // on any system: the user's, SYSTEM's and Everyone's entries
  // Given to another owner, where this system lets a test do that.
  fs::remove_all(folder);
  fs::create_directory(folder);
  std::wstring name = folder.wstring();
  if (SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                            const_cast<unsigned char*>(everyone.data()), nullptr, nullptr,
                            nullptr) == ERROR_SUCCESS &&
      OwnerIs(folder, everyone)) {
    EXPECT_NE(ScriptsFolderProblem(folder).find("owned by another user, "), std::string::npos)
        << ScriptsFolderProblem(folder);
  }
}

TEST(OwnershipWin32Test, AScriptOthersMayWriteIsNotReadForTheWindow) {
  ScopedTempDir temp;
  const fs::path file = temp.path() / "0314_0905.txt";
  std::ofstream(file) << R"([["EK", "key up", [65, "A"], 0]])";
  ASSERT_TRUE(SetAccess(file, {{CurrentUser(), FILE_ALL_ACCESS}}));
  EXPECT_EQ(ScriptFileProblem(file), "");
  EXPECT_EQ(ReadScript(PathToUtf8(file), ScriptFileCheck::kUsersOwn).size(), 1u);
  ASSERT_TRUE(SetAccess(
      file, {{CurrentUser(), FILE_ALL_ACCESS}, {WellKnown(WinWorldSid), FILE_ALL_ACCESS}}));
  EXPECT_NE(ScriptFileProblem(file).find("writable by "), std::string::npos);
  EXPECT_EQ(ReadScript(PathToUtf8(file)).size(), 1u);  // the windowless replay
  try {
    ReadScript(PathToUtf8(file), ScriptFileCheck::kUsersOwn);
    ADD_FAILURE() << "read";
  } catch (const ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("; not run"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace quillimo
