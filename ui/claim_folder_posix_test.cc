#include "ui/claim_folder_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/unit/test_support.h"

namespace quillimo {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class ClaimFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(run_user());
    fs::create_directory(tmp());
  }
  fs::path run_user() const { return dir_.path() / "run-user"; }
  fs::path tmp() const { return dir_.path() / "tmp"; }
  std::string Choose(uid_t uid, std::string* why = nullptr) {
    std::string ignored;
    return ClaimFolder(uid, why != nullptr ? why : &ignored, run_user(), tmp());
  }

  ScopedTempDir dir_;
  const uid_t uid_ = ::getuid();
  const std::string id_ = std::to_string(::getuid());
};

TEST_F(ClaimFolderTest, TheUsersOwnRuntimeFolderWhenItIsTheirsAlone) {
  const fs::path runtime = run_user() / id_;
  fs::create_directory(runtime);
  ::chmod(runtime.c_str(), 0700);
  EXPECT_EQ(Choose(uid_), runtime.string());
  EXPECT_FALSE(fs::exists(tmp() / ("quillimo-" + id_)));
}

TEST_F(ClaimFolderTest, ElseAFolderOfTheUsersAloneInTmp) {
  const std::string made = (tmp() / ("quillimo-" + id_)).string();
  // The runtime folder missing, open to others, another user's (seen from
  // a uid that is not its owner's) or a link: the same folder in /tmp.
  struct Case {
    const char* what;
    void (*make)(const fs::path& runtime);
  };
  const Case cases[] = {
      {"missing", [](const fs::path&) {}},
      {"open to others",
       [](const fs::path& runtime) {
         fs::create_directory(runtime);
         ::chmod(runtime.c_str(), 0755);
       }},
      {"a link to a private folder",
       [](const fs::path& runtime) {
         fs::create_directory(runtime.string() + "-real");
         ::chmod((runtime.string() + "-real").c_str(), 0700);
         fs::create_directory_symlink(runtime.string() + "-real", runtime);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(run_user());
    fs::create_directory(run_user());
    c.make(run_user() / id_);
    EXPECT_EQ(Choose(uid_), made);
    EXPECT_EQ(ModeOf(made), 0700u);
  }
  // Another user's runtime folder: user uid_ + 1 looks at one of uid_'s.
  const std::string other = std::to_string(uid_ + 1);
  fs::create_directory(run_user() / other);
  ::chmod((run_user() / other).c_str(), 0700);
  fs::create_directory(tmp() / ("quillimo-" + other));
  ::chmod((tmp() / ("quillimo-" + other)).c_str(), 0700);
  try {
    Choose(uid_ + 1);
    ADD_FAILURE() << "a folder of uid " << uid_ << " taken for uid " << uid_ + 1;
  } catch (const ForeignClaimFolder& e) {
    // Not the runtime folder: the /tmp one, which is not theirs either.
    EXPECT_NE(std::string(e.what()).find((tmp() / ("quillimo-" + other)).string()),
              std::string::npos)
        << e.what();
  }
}

TEST_F(ClaimFolderTest, AFolderInTmpThatIsNotTheUsersAloneIsRefusedWithTheFix) {
  const fs::path folder = tmp() / ("quillimo-" + id_);
  struct Case {
    const char* what;
    void (*make)(const fs::path& folder);
    const char* said;
  };
  const Case cases[] = {
      {"open to everyone",
       [](const fs::path& folder) {
         fs::create_directory(folder);
         ::chmod(folder.c_str(), 0777);
       },
       "open to other users (mode 0777)"},
      {"open to the group",
       [](const fs::path& folder) {
         fs::create_directory(folder);
         ::chmod(folder.c_str(), 0750);
       },
       "open to other users (mode 0750)"},
      {"a link to a folder",
       [](const fs::path& folder) {
         fs::create_directory(folder.string() + "-elsewhere");
         ::chmod((folder.string() + "-elsewhere").c_str(), 0700);
         fs::create_directory_symlink(folder.string() + "-elsewhere", folder);
       },
       "a symbolic link"},
      {"a dangling link",
       [](const fs::path& folder) { fs::create_symlink("/nonexistent/quillimo", folder); },
       "a symbolic link"},
      {"a file", [](const fs::path& folder) { (void)!::creat(folder.c_str(), 0600); },
       "not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(tmp());
    fs::create_directory(tmp());
    c.make(folder);
    try {
      Choose(uid_);
      ADD_FAILURE() << "taken";
    } catch (const ForeignClaimFolder& e) {
      const std::string said = e.what();
      EXPECT_NE(said.find(folder.string() + " is not this user's alone (" + c.said + ")"),
                std::string::npos)
          << said;
      EXPECT_NE(said.find("rm -r '" + folder.string() + "'"), std::string::npos) << said;
      EXPECT_EQ(said.find("as root"), std::string::npos) << said;
    }
    // Left as it was: it is not ours to change.
    EXPECT_TRUE(fs::symlink_status(folder).type() != fs::file_type::not_found);
  }
  // Another user's: only root can remove it.
  fs::remove_all(tmp());
  fs::create_directory(tmp());
  fs::create_directory(tmp() / ("quillimo-" + std::to_string(uid_ + 1)));
  ::chmod((tmp() / ("quillimo-" + std::to_string(uid_ + 1))).c_str(), 0700);
  try {
    Choose(uid_ + 1);
    ADD_FAILURE() << "taken";
  } catch (const ForeignClaimFolder& e) {
    EXPECT_NE(std::string(e.what()).find("(owned by user " + id_ + ")"), std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("as root: rm -r"), std::string::npos) << e.what();
  }
}

TEST_F(ClaimFolderTest, AFolderThatCannotBeMadeIsSaidNotRefused) {
  std::string why;
  EXPECT_EQ(ClaimFolder(uid_, &why, run_user(), (dir_.path() / "no-such-tmp").string()), "");
  EXPECT_NE(why.find("no-such-tmp/quillimo-" + id_ + ": No such file or directory"),
            std::string::npos)
      << why;
}

TEST_F(ClaimFolderTest, ALockFileMustBeTheUsersAndWritableByNoOneElse) {
  const fs::path lock = tmp() / "quillimo-window.lock";
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ::fchmod(fd, 0600);
  EXPECT_NO_THROW(CheckOwnFile(fd, lock, uid_));
  EXPECT_THROW(CheckOwnFile(fd, lock, uid_ + 1), ForeignClaimFolder);
  ::fchmod(fd, 0666);
  EXPECT_THROW(CheckOwnFile(fd, lock, uid_), ForeignClaimFolder);
  ::close(fd);
  const int folder = ::open(tmp().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_THROW(CheckOwnFile(folder, tmp(), uid_), ForeignClaimFolder);
  ::close(folder);
}

}  // namespace
}  // namespace quillimo
