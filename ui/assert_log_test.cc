#include "ui/assert_log.h"

#include <gtest/gtest.h>
#include <wx/debug.h>

#include <string>

namespace quillimo {
namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(AssertLogTest, EachDistinctAssertionIsWrittenOnceInsteadOfShown) {
  // Without the log, the toolkit's default would open a dialog and wait.
  LogToolkitAssertions();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) wxFAIL_MSG("id already in use");
  wxFAIL_MSG("another check");
  const int line = __LINE__ - 1;
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(err, "\n"), 2u) << err;
  EXPECT_EQ(Count(err, "quillimo: toolkit assertion failed: "), 2u) << err;
  EXPECT_EQ(Count(err, ": id already in use\n"), 1u) << err;
  EXPECT_NE(err.find("assert_log_test.cc(" + std::to_string(line) + ")"), std::string::npos) << err;
  EXPECT_NE(err.find(": another check\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace quillimo
