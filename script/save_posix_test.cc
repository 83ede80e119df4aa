#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "script/save.h"
#include "script/script.h"
#include "tests/unit/test_support.h"

namespace quillimo {
namespace {

namespace fs = std::filesystem;

class SaveTest : public testing::Test {
 protected:
  static std::string Read(const fs::path& p) { return ReadFile(p); }
  size_t Count() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
  ScopedTempDir temp_;
  fs::path dir_ = temp_.path();
};

TEST_F(SaveTest, WritesTheWholeTextReadableByTheUserOnly) {
  const fs::path path = dir_ / "0314_0905.txt";
  SaveNewFile(path.string(), "[\n ...\n]");
  EXPECT_EQ(Read(path), "[\n ...\n]");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Count(), 1u);  // no temporary left
}

TEST_F(SaveTest, NeverReplacesAnExistingFile) {
  const fs::path path = dir_ / "mine.txt";
  std::ofstream(path) << "precious";
  EXPECT_THROW(SaveNewFile(path.string(), "[]"), FileExistsError);
  EXPECT_EQ(Read(path), "precious");
  EXPECT_EQ(Count(), 1u);
}

TEST_F(SaveTest, UnwritableFolderFailsNamingTheFileAndLeavesNothing) {
  if (::geteuid() == 0)
    GTEST_SKIP()
        << "root writes anywhere; DiskFullMidWriteLeavesNoPartialFile fails a write instead";
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  try {
    SaveNewFile((dir_ / "a.txt").string(), "[]");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("a.txt"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Count(), 0u);
}

TEST_F(SaveTest, DiskFullMidWriteLeavesNoPartialFile) {
  // A file-size limit makes the write fail part way, as a full disk would,
  // and holds for root too.
  rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(SaveNewFile((dir_ / "big.txt").string(), std::string(1000, 'x')),
               std::runtime_error);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(Count(), 0u);
}

TEST_F(SaveTest, MissingFolderFails) {
  EXPECT_THROW(SaveNewFile((dir_ / "nope" / "a.txt").string(), "[]"), std::runtime_error);
}

TEST(ReadScriptPosixTest, DevicesAndPipesAreRefusedBeforeReading) {
  // They would block or never end.
  try {
    ReadScript("/dev/zero");
    ADD_FAILURE() << "read /dev/zero";
  } catch (const ScriptError& e) {
    EXPECT_STREQ(e.what(), "/dev/zero: not a script file (not a regular file)");
  }
  ScopedTempDir temp;
  const std::string fifo = (temp.path() / "pipe.txt").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  try {
    ReadScript(fifo);
    ADD_FAILURE() << "read a FIFO";
  } catch (const ScriptError& e) {
    EXPECT_EQ(std::string(e.what()), fifo + ": not a script file (not a regular file)");
  }
}

}  // namespace
}  // namespace quillimo
