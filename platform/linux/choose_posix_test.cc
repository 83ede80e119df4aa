#include "platform/linux/choose_posix.h"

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
      {"", nullptr, "wayland-1", {"wlroots", "uinput", "mutter"}},
      // XWayland's DISPLAY beside it is still a Wayland session.
      {"", ":0", "wayland-1", {"wlroots", "uinput", "mutter"}},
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

TEST(ChoosePosixTest, AWaylandDisplayThatDoesNotAnswerBesideAnXDisplayThatDoesIsX11) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* forced;
    const char* display;
    bool wayland_answers, x11_answers;
    Names names;
    bool noted;
  };
  const Case cases[] = {
      // A Wayland login's leftover in an X11 session's terminal.
      {"", ":0", false, true, {"x11"}, true},
      // A Wayland session, whatever its XWayland does.
      {"", ":0", true, true, {"wlroots", "uinput", "mutter"}, false},
      {"", ":0", true, false, {"wlroots", "uinput", "mutter"}, false},
      // Neither answers: the Wayland session's errors say what is wrong.
      {"", ":0", false, false, {"wlroots", "uinput", "mutter"}, false},
      {"", nullptr, false, true, {"wlroots", "uinput", "mutter"}, false},
      {"", "", false, true, {"wlroots", "uinput", "mutter"}, false},
      // A forced one is not second-guessed.
      {"wlroots", ":0", false, true, {"wlroots"}, false},
      {"uinput", ":0", false, true, {"uinput"}, false},
  };
  for (const Case& c : cases) {
    int asked = 0;
    SessionProbes probes{[&] { return ++asked, c.wayland_answers; },
                         [&] { return ++asked, c.x11_answers; }};
    const BackendChoice choice = ChooseBackends(c.forced, c.display, "wayland-0", probes);
    SCOPED_TRACE(std::string(c.forced) + " " + (c.display ? c.display : "(unset)") + " " +
                 std::to_string(c.wayland_answers) + std::to_string(c.x11_answers));
    EXPECT_EQ(choice.names, c.names);
    EXPECT_EQ(!choice.note.empty(), c.noted) << choice.note;
    EXPECT_FALSE(choice.no_session);
    // Nothing is asked where the environment alone decides.
    if (*c.forced != '\0' || c.display == nullptr || *c.display == '\0') {
      EXPECT_EQ(asked, 0);
    }
  }
  EXPECT_EQ(
      ChooseBackends("", ":1", "wayland-nonexistent", {[] { return false; }, [] { return true; }})
          .note,
      "WAYLAND_DISPLAY \"wayland-nonexistent\" does not answer and DISPLAY \":1\" does: "
      "replaying through x11");
  // Without WAYLAND_DISPLAY nothing is asked either.
  bool asked = false;
  EXPECT_EQ(ChooseBackends("", ":0", nullptr,
                           {[&] { return asked = true; }, [&] { return asked = true; }})
                .names,
            Names{"x11"});
  EXPECT_FALSE(asked);
}

TEST(ChoosePosixTest, OnlyKnownNamesCanBeForced) {
  for (const char* name : {"x11", "wlroots", "uinput", "mutter", ""}) {
    EXPECT_EQ(ForceBackend(name), "") << name;
  }
  EXPECT_EQ(ForceBackend("wayland"), "--backend wayland: not one of x11, wlroots, uinput, mutter");
  EXPECT_EQ(ForceBackend("X11"), "--backend X11: not one of x11, wlroots, uinput, mutter");
  ForceBackend("");
}

}  // namespace
}  // namespace quillimo
