#include "script/library.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/unit/test_support.h"

namespace quillimo {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

class LibraryTest : public testing::Test {
 protected:
  void Touch(const std::string& name) { std::ofstream(folder() / name) << "[]"; }
  fs::path folder() const { return root_ / kScriptsFolder; }

  static std::tm At(int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
  }

  ScopedTempDir temp_;
  fs::path root_ = temp_.path();
};

TEST_F(LibraryTest, FirstStartMakesTheFolderAndListsNothing) {
  EXPECT_EQ(LoadScriptNames(folder()), Names{});
  EXPECT_TRUE(fs::is_directory(folder()));
}

TEST_F(LibraryTest, ListsTxtNewestFirstWhateverTheDiskOrder) {
  fs::create_directory(folder());
  // Made in an order that is neither sorted nor reversed.
  for (const char* name : {"0315_1422.txt", "notes.doc", "0101_0800.txt", "UPPER.TXT",
                           "1231_2359.txt", "0315_142201.txt"})
    Touch(name);
  fs::create_directory(folder() / "dir.txt");  // folders are not told apart
  EXPECT_EQ(LoadScriptNames(folder()), (Names{"dir.txt", "1231_2359.txt", "0315_142201.txt",
                                              "0315_1422.txt", "0101_0800.txt"}));
}

TEST_F(LibraryTest, AFileNamedScriptsIsAnErrorNotReplaced) {
  std::ofstream(folder()) << "mine";
  EXPECT_THROW(LoadScriptNames(folder()), fs::filesystem_error);
  EXPECT_TRUE(fs::is_regular_file(folder()));
}

TEST_F(LibraryTest, TheFolderIsMadeAndUsedOrSaysWhatIsInTheWay) {
  EXPECT_EQ(ScriptsFolderProblem(folder()), "");
  EXPECT_TRUE(fs::is_directory(folder()));
  fs::remove(folder());
  std::ofstream(folder()) << "mine";
  EXPECT_EQ(
      ScriptsFolderProblem(folder()),
      folder().string() + ": is a file, not a folder; no script can be listed or saved there");
  EXPECT_TRUE(fs::is_regular_file(folder()));
}

TEST_F(LibraryTest, NewNames) {
  const std::tm t = At(3, 14, 9, 5, 7);
  auto on_disk = [](Names disk) {
    return [disk](const std::string& n) {
      return std::find(disk.begin(), disk.end(), n) != disk.end();
    };
  };
  struct Case {
    Names listed, disk;
    std::string expected;
  } cases[] = {
      {{}, {}, "0314_0905.txt"},
      {{"0314_0905.txt"}, {}, "0314_090507.txt"},
      // On disk but not listed (added after start): still not replaced.
      {{}, {"0314_0905.txt"}, "0314_090507.txt"},
      {{"0314_0905.txt", "0314_090507.txt"}, {}, "0314_090507_2.txt"},
      {{"0314_0905.txt"}, {"0314_090507.txt", "0314_090507_2.txt"}, "0314_090507_3.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(NewScriptName(t, c.listed, on_disk(c.disk)), c.expected);
  EXPECT_EQ(NewScriptName(At(12, 1, 23, 59, 0), {}, on_disk({})), "1201_2359.txt");
  EXPECT_EQ(NewScriptName(At(1, 2, 0, 3, 0), {}, on_disk({})), "0102_0003.txt");
}

TEST_F(LibraryTest, NamesMadeWithinOneSecondListNewestFirstAfterARestart) {
  // Four recordings in the same second, then a start: the newest comes
  // first. A name of the older "-2" form stays as it is, and is listed.
  const std::tm t = At(3, 14, 9, 5, 7);
  fs::create_directories(folder());
  std::ofstream(folder() / "0314_090506-2.txt") << "[]";
  Names made;
  for (int i = 0; i < 4; ++i) {
    made.push_back(
        NewScriptName(t, {}, [&](const std::string& n) { return fs::exists(folder() / n); }));
    std::ofstream(folder() / made.back()) << "[]";
  }
  EXPECT_EQ(made,
            (Names{"0314_0905.txt", "0314_090507.txt", "0314_090507_2.txt", "0314_090507_3.txt"}));
  EXPECT_EQ(LoadScriptNames(folder()),
            (Names{"0314_090507_3.txt", "0314_090507_2.txt", "0314_090507.txt", "0314_090506-2.txt",
                   "0314_0905.txt"}));
}

}  // namespace
}  // namespace quillimo
