// Recovery from what POSIX folders can hold in the journal's place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "recording/journal.h"
#include "script/script.h"
#include "script/utf8_path.h"
#include "tests/unit/test_support.h"

namespace quillimo {
namespace {

namespace fs = std::filesystem;

ScriptEntry KeyA() {
  ScriptEntry e;
  e.kind = "EK";
  e.message = "key down";
  e.a = 65;
  e.key_name = "A";
  return e;
}

// Not a regular file of its own: said, never read, never removed, and the
// start not held up.
TEST(JournalFileKindTest, AJournalThatIsNoRegularFileIsLeftAsItIs) {
  ScopedTempDir outer;
  const fs::path elsewhere = outer.path().parent_path() / (outer.path().filename().string() + ".j");
  std::ofstream(elsewhere, std::ios::binary)
      << "quillimo journal 1 1700000000\n" + WriteEntry(KeyA()) + "\n";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* said;
    fs::file_type type;
  };
  const Case cases[] = {
      {"a FIFO (it would block)", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "a named pipe", fs::file_type::fifo},
      {"a link to /dev/zero (it would never end)",
       [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "a symbolic link",
       fs::file_type::symlink},
      {"a link to a journal elsewhere",
       [&](const fs::path& p) { fs::create_symlink(elsewhere, p); }, "a symbolic link",
       fs::file_type::symlink},
      {"a dangling link", [](const fs::path& p) { fs::create_symlink("nowhere", p); },
       "a symbolic link", fs::file_type::symlink},
      {"an empty folder", [](const fs::path& p) { fs::create_directory(p); }, "a folder",
       fs::file_type::directory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir temp;
    const fs::path journal = temp.path() / kJournalName;
    c.make(journal);
    auto recovery =
        std::async(std::launch::async, [&] { return RecoverJournal(PathToUtf8(temp.path()), {}); });
    if (recovery.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the recovery blocked";
      // A writer lets the blocked open go on.
      const int fd = ::open(journal.c_str(), O_WRONLY);
      if (fd >= 0) ::close(fd);
    }
    const Recovery r = recovery.get();
    EXPECT_EQ(r.name, "");
    EXPECT_EQ(r.problem, PathToUtf8(journal) + ": the recording left behind cannot be recovered (" +
                             c.said + "); the journal stays");
    EXPECT_EQ(fs::symlink_status(journal).type(), c.type);
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
  }
  EXPECT_EQ(ReadFile(elsewhere), "quillimo journal 1 1700000000\n" + WriteEntry(KeyA()) + "\n");
  fs::remove(elsewhere);
}

// A journal another user made (while the folder was open to others) is not
// taken for this user's recording: it stays, and is not read.
TEST(JournalFileKindTest, AnotherUsersJournalIsLeftAsItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the file to another user";
  ScopedTempDir temp;
  const fs::path journal = temp.path() / kJournalName;
  const std::string text = "quillimo journal 1 1700000000\n" + WriteEntry(KeyA()) + "\n";
  std::ofstream(journal, std::ios::binary) << text;
  ASSERT_EQ(::chown(journal.c_str(), 65534, 65534), 0);
  const Recovery r = RecoverJournal(PathToUtf8(temp.path()), {});
  EXPECT_EQ(r.name, "");
  EXPECT_NE(r.problem.find(": the recording left behind cannot be recovered ("), std::string::npos)
      << r.problem;
  EXPECT_EQ(ReadFile(journal), text);
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace quillimo
