// The scripts folder and its files as another user may have made or opened
// them: owners, modes, groups, links and access lists, on real files. Some
// cases need root (to give a file to another user or group); CI runs as root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "script/library.h"
#include "script/ownership.h"
#include "script/script.h"
#include "tests/unit/test_support.h"

namespace quillimo {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// The fields of /etc/group or /etc/passwd, read here apart from the code
// under test, to know which groups the cases can count on.
std::vector<std::vector<std::string>> Entries(const char* file) {
  std::vector<std::vector<std::string>> entries;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    for (std::string field; std::getline(s, field, ':');) fields.push_back(field);
    entries.push_back(fields);
  }
  return entries;
}

// No one but the user is listed in `gid` or has it as their own group.
bool GroupIsTheUsersAlone(gid_t gid, uid_t uid) {
  std::string name;
  for (const auto& user : Entries("/etc/passwd")) {
    if (user.size() < 4) continue;
    if (std::stoul(user[2]) == uid) name = user[0];
    if (std::stoul(user[3]) == gid && std::stoul(user[2]) != uid) return false;
  }
  for (const auto& group : Entries("/etc/group")) {
    if (group.size() < 3 || std::stoul(group[2]) != gid) continue;
    if (group.size() < 4 || group[3].empty()) return true;
    return group[3] == name;
  }
  return false;  // not in /etc/group: nothing to count on
}

bool NobodysOwnGroupIsNogroup() {
  for (const auto& user : Entries("/etc/passwd")) {
    if (user.size() >= 4 && std::stoul(user[2]) == kNobody) return std::stoul(user[3]) == kNogroup;
  }
  return false;
}

// An access list that lets user nobody write, in the kernel's xattr form.
bool GiveNobodyWrite(const fs::path& path) {
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  struct {
    uint32_t version = 2;
    Entry entries[5] = {{0x01, 7, UINT32_MAX},
                        {0x02, 7, kNobody},
                        {0x04, 5, UINT32_MAX},
                        {0x10, 7, UINT32_MAX},
                        {0x20, 5, UINT32_MAX}};
  } acl;
  return setxattr(path.c_str(), "system.posix_acl_access", &acl, sizeof acl, 0) == 0;
}

class OwnershipTest : public testing::Test {
 protected:
  ScopedTempDir temp_;
  fs::path folder_ = temp_.path() / "scripts";
  const bool root_ = geteuid() == 0;
};

struct Case {
  const char* name;
  std::function<bool(const fs::path&)> make;  // false: cannot be made here
  const char* problem;                        // "" when the user's own
};

TEST_F(OwnershipTest, TheFolderIsUsedOnlyWhenItIsTheUsersOwn) {
  const auto mode = [](mode_t m) {
    return [m](const fs::path& p) { return fs::create_directory(p) && chmod(p.c_str(), m) == 0; };
  };
  const auto group = [this](gid_t gid, mode_t m) {
    return [=, this](const fs::path& p) {
      return (gid == getegid() || root_) && fs::create_directory(p) &&
             chown(p.c_str(), geteuid(), gid) == 0 && chmod(p.c_str(), m) == 0;
    };
  };
  const fs::path own = temp_.path() / "own";
  fs::create_directory(own);
  chmod(own.c_str(), 0755);
  const Case cases[] = {
      {"0755", mode(0755), ""},
      {"0700", mode(0700), ""},
      {"0777", mode(0777), "writable by every user (mode 0777)"},
      {"1777, as /tmp", mode(01777), "writable by every user (mode 1777)"},
      {"0757", mode(0757), "writable by every user (mode 0757)"},
      {"0775, the user's private group",
       [&](const fs::path& p) {
         return GroupIsTheUsersAlone(getegid(), geteuid()) && group(getegid(), 0775)(p);
       },
       ""},
      {"0775, a group that is another user's own",
       [&](const fs::path& p) { return NobodysOwnGroupIsNogroup() && group(kNogroup, 0775)(p); },
       "writable by group nogroup (gid 65534) (mode 0775), and it is the own group of user "},
      {"0755 of another user",
       [&](const fs::path& p) {
         return root_ && mode(0755)(p) && chown(p.c_str(), kNobody, -1) == 0;
       },
       "owned by another user, nobody (uid 65534)"},
      {"a link to the user's own folder",
       [&](const fs::path& p) {
         fs::create_directory_symlink(own, p);
         return true;
       },
       ""},
      {"another user's link to the user's own folder",
       [&](const fs::path& p) {
         fs::create_directory_symlink(own, p);
         return root_ && lchown(p.c_str(), kNobody, -1) == 0;
       },
       "a link owned by another user, nobody (uid 65534)"},
      {"an access list letting another user write",
       [&](const fs::path& p) { return mode(0755)(p) && GiveNobodyWrite(p); },
       "has an access list that may let other users write (mode 0775)"},
      {"a file in the way", [](const fs::path& p) { return !!(std::ofstream(p) << "x"); },
       "is a file, not a folder; no script can be listed or saved there"},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    if (!c.make(folder_)) continue;  // said below
    ++made;
    const std::string problem = ScriptsFolderProblem(folder_);
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_EQ(problem.rfind(folder_.string() + ": ", 0), 0u) << problem;
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
  if (made < static_cast<int>(std::size(cases))) {
    std::cout << "made " << made << " of " << std::size(cases)
              << " cases (the rest need root, the groups of Debian's base system, or ACLs)\n";
  }
}

TEST_F(OwnershipTest, AScriptReadForTheWindowIsTheUsersOwnAsOpened) {
  fs::create_directory(folder_);
  chmod(folder_.c_str(), 0755);
  const fs::path file = folder_ / "0314_0905.txt";
  const auto mode = [&](mode_t m) {
    return [&file, m](const fs::path&) {
      return !!(std::ofstream(file) << R"([["EK", "key up", [65, "A"], 0]])") &&
             chmod(file.c_str(), m) == 0;
    };
  };
  const Case cases[] = {
      {"0644", mode(0644), ""},
      {"0600", mode(0600), ""},
      {"0666", mode(0666), "writable by every user (mode 0666)"},
      {"0664, the user's private group",
       [&](const fs::path& p) {
         return GroupIsTheUsersAlone(getegid(), geteuid()) && mode(0664)(p) &&
                chown(file.c_str(), geteuid(), getegid()) == 0;
       },
       ""},
      {"0664, a group that is another user's own",
       [&](const fs::path& p) {
         return root_ && NobodysOwnGroupIsNogroup() && mode(0664)(p) &&
                chown(file.c_str(), geteuid(), kNogroup) == 0;
       },
       "writable by group nogroup (gid 65534) (mode 0664)"},
      {"0644 of another user",
       [&](const fs::path& p) {
         return root_ && mode(0644)(p) && chown(file.c_str(), kNobody, -1) == 0;
       },
       "owned by another user, nobody (uid 65534)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    if (!c.make(file)) continue;
    // The windowless replay takes the file it is given, as it is.
    EXPECT_EQ(ReadScript(file.string()).size(), 1u);
    if (*c.problem == '\0') {
      EXPECT_EQ(ScriptFileProblem(file), "");
      EXPECT_EQ(ReadScript(file.string(), ScriptFileCheck::kUsersOwn).size(), 1u);
      continue;
    }
    EXPECT_NE(ScriptFileProblem(file).find(c.problem), std::string::npos);
    try {
      ReadScript(file.string(), ScriptFileCheck::kUsersOwn);
      ADD_FAILURE() << "read";
    } catch (const ScriptError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind(file.string() + ": ", 0), 0u) << what;
      EXPECT_NE(what.find(c.problem), std::string::npos) << what;
      EXPECT_TRUE(what.ends_with("; not run")) << what;
    }
  }
}

}  // namespace
}  // namespace quillimo
