// What the unit tests share besides the fake platform: a folder of their own
// and reading a file back whole.
#ifndef QUILLIMO_TESTS_UNIT_TEST_SUPPORT_H_
#define QUILLIMO_TESTS_UNIT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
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

#ifndef _WIN32
// While it lives, no file of the process grows beyond `bytes`: a write that
// would is cut there, the next one fails (EFBIG), as on a disk filling up.
// Files already longer take no more. The signal such a write raises is
// ignored meanwhile.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    signal_before_ = std::signal(SIGXFSZ, SIG_IGN);
    Set(bytes);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, signal_before_);
    // A write to a stream that goes to a file may have failed meanwhile.
    std::cout.clear();
    std::cerr.clear();
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  void Set(uint64_t bytes) {
    rlimit limit = before_;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Room again.
  void Lift() { setrlimit(RLIMIT_FSIZE, &before_); }

 private:
  rlimit before_{};
  void (*signal_before_)(int) = SIG_DFL;
};
#endif

}  // namespace quillimo

#endif  // QUILLIMO_TESTS_UNIT_TEST_SUPPORT_H_
