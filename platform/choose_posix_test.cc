#include "platform/choose_posix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend.h"

namespace quillimo {
namespace {

TEST(ChoosePosixTest, TheSessionPicksTheBackendUnlessOneIsForced) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* forced;
    const char* display;
    const char* wayland_display;
    Names names;
  };
  const Case cases[] = {
      {"", ":0", nullptr, {"x11"}},
      {"", ":0", "", {"x11"}},  // set but empty: not a session
      {"", nullptr, "wayland-1", {"wlroots", "uinput"}},
      // XWayland's DISPLAY beside it is still a Wayland session.
      {"", ":0", "wayland-1", {"wlroots", "uinput"}},
      // No session at all: X11, which says what is missing.
      {"", nullptr, nullptr, {"x11"}},
      {"", "", "", {"x11"}},
      {"x11", ":0", "wayland-1", {"x11"}},
      {"uinput", ":0", "wayland-1", {"uinput"}},
      {"wlroots", ":0", nullptr, {"wlroots"}},
  };
  for (const Case& c : cases) {
    const BackendChoice choice = ChooseBackends(c.forced, c.display, c.wayland_display);
    EXPECT_EQ(choice.names, c.names) << c.forced << " " << (c.display ? c.display : "(unset)")
                                     << " " << (c.wayland_display ? c.wayland_display : "(unset)");
    EXPECT_FALSE(choice.why.empty());
  }
  EXPECT_EQ(ChooseBackends("", nullptr, "wayland-1").why, "WAYLAND_DISPLAY is set");
  EXPECT_EQ(ChooseBackends("uinput", ":0", nullptr).why, "--backend uinput");
  EXPECT_TRUE(ChooseBackends("", nullptr, nullptr).no_session);
  EXPECT_FALSE(ChooseBackends("", ":0", nullptr).no_session);
}

TEST(ChoosePosixTest, OnlyKnownNamesCanBeForced) {
  for (const char* name : {"x11", "wlroots", "uinput", ""}) {
    EXPECT_EQ(ForceBackend(name), "") << name;
  }
  EXPECT_EQ(ForceBackend("wayland"), "--backend wayland: not one of x11, wlroots, uinput");
  EXPECT_EQ(ForceBackend("X11"), "--backend X11: not one of x11, wlroots, uinput");
  ForceBackend("");
}

}  // namespace
}  // namespace quillimo
