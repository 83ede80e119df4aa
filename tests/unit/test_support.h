// What the unit tests share besides the fake platform: a folder of their own
// and reading a file back whole.
#ifndef QUILLIMO_TESTS_UNIT_TEST_SUPPORT_H_
#define QUILLIMO_TESTS_UNIT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace quillimo {

// A new, empty folder in the temporary folder, named after the running test,
// removed with everything in it when this goes out of scope. The test
// binaries of the Linux and Windows builds may run side by side: a random
// part keeps their folders apart.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("quillimo_" + std::string(test != nullptr ? test->name() : "test") + "_" +
             std::to_string(random()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScopedTempDir() {
    std::error_code ec;
    // A test may have taken the write bit away.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The file's bytes, or "" when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace quillimo

#endif  // QUILLIMO_TESTS_UNIT_TEST_SUPPORT_H_
