#include "platform/x11/x11_desktop.h"

#include <gtest/gtest.h>

namespace quillimo {
namespace {

TEST(X11DesktopTest, ADisplaysNamesHaveOneSpelling) {
  struct Case {
    const char* display;
    const char* normalised;
  };
  const Case cases[] = {
      {":0", ":0"},
      {":0.0", ":0"},
      {":0.1", ":0"},
      {"unix:0", ":0"},
      {"unix:0.2", ":0"},
      {"localhost/unix:3", ":3"},
      {"host:10.0", "host:10"},
      {"[::1]:10", "[::1]:10"},
      {"10.0.0.1:2.1", "10.0.0.1:2"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalisedDisplayName(c.display), c.normalised);
}

}  // namespace
}  // namespace quillimo
