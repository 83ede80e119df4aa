#include "script/utf8_path.h"

#include <gtest/gtest.h>

#include <fstream>

#include "script/library.h"
#include "script/save.h"
#include "script/script.h"
#include "tests/unit/test_support.h"

namespace quillimo {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr char kTap[] = R"([["EK", "key down", [65, "A"], 0], ["EK", "key up", [65, "A"], 0]])";

TEST(Utf8PathTest, NamesBeyondAsciiMeanTheSameFileBothWays) {
  // The same names written as char8_t, which std::filesystem itself
  // converts from UTF-8 on every platform.
  const struct {
    const char* utf8;
    const char8_t* name;
  } names[] = {{"测试.txt", u8"测试.txt"},
               {"café.txt", u8"café.txt"},
               {"工作 dir", u8"工作 dir"},
               {"😀.txt", u8"😀.txt"},  // beyond the BMP: a surrogate pair in UTF-16
               {"plain.txt", u8"plain.txt"}};
  for (const auto& n : names) {
    EXPECT_EQ(Utf8ToPath(n.utf8), fs::path(n.name)) << n.utf8;
    EXPECT_EQ(PathToUtf8(fs::path(n.name)), n.utf8) << n.utf8;
  }
  const fs::path nested = fs::path(u8"工作 dir") / u8"scripts" / u8"测试.txt";
  EXPECT_EQ(Utf8ToPath(PathToUtf8(nested)), nested);
}

// A working folder as a user in China or France may have it.
class Utf8FolderTest : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(scripts_); }
  std::string Utf8(const fs::path& p) const { return PathToUtf8(p); }

  ScopedTempDir temp_;
  fs::path scripts_ = temp_.path() / u8"工作 dir" / kScriptsFolder;
};

TEST_F(Utf8FolderTest, ScriptsAreListedReadAndSavedByTheirUtf8Names) {
  std::ofstream(scripts_ / u8"测试.txt", std::ios::binary) << kTap;
  std::ofstream(scripts_ / u8"café.txt", std::ios::binary) << kTap;
  // Byte order of the UTF-8 names, newest first: 测 (E6 B5 8B) after c.
  const Names names = LoadScriptNames(Utf8ToPath(Utf8(scripts_)));
  ASSERT_EQ(names, (Names{"测试.txt", "café.txt"}));
  for (const std::string& name : names) {
    EXPECT_EQ(ReadScript(Utf8(scripts_) + "/" + name).size(), 2u) << name;
  }

  const std::string saved = Utf8(scripts_ / u8"录制.txt");
  SaveNewFile(saved, kTap);
  EXPECT_EQ(ReadFile(scripts_ / u8"录制.txt"), kTap);
  EXPECT_THROW(SaveNewFile(saved, "[]"), FileExistsError);
  // Nothing of the save was left under another (garbled) name.
  EXPECT_EQ(LoadScriptNames(scripts_), (Names{"测试.txt", "录制.txt", "café.txt"}));
}

#ifndef _WIN32
// POSIX names are bytes: one that is not UTF-8 lists and reads as before.
TEST_F(Utf8FolderTest, PosixNamesThatAreNotUtf8StayTheirBytes) {
  const std::string name = "\xff\xfe-latin1-\xe9.txt";
  EXPECT_EQ(Utf8ToPath(name).native(), name);
  EXPECT_EQ(PathToUtf8(fs::path(name)), name);
  std::ofstream(scripts_ / name, std::ios::binary) << kTap;
  EXPECT_EQ(LoadScriptNames(scripts_), Names{name});
  EXPECT_EQ(ReadScript(Utf8(scripts_ / name)).size(), 2u);
}
#endif

}  // namespace
}  // namespace quillimo
