#include "platform/evdev/pointer_settings.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/evdev/uinput_input.h"

namespace quillimo {
namespace {

namespace fs = std::filesystem;

const PointerDevice kMouse{"Logitech USB Optical Mouse", 1133, 49271, false};
const PointerDevice kTouchpad{"SynPS/2 Synaptics TouchPad", 2, 7, true};

struct Warnings {
  std::vector<std::string> lines;
  SettingsWarning sink() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
};

// As Plasma 5.27's mouse and touchpad settings write it, with the X11
// session's keys of [Mouse] (which KWin does not apply to its devices).
const char kKcminputrc[] = R"([Keyboard]
NumLock=0

[Libinput][1133][49271][Logitech USB Optical Mouse]
LeftHanded=true
NaturalScroll=true
PointerAcceleration=-0.400
PointerAccelerationProfile=1
ScrollFactor=2

[Libinput][2][7][SynPS/2 Synaptics TouchPad]
ClickMethod=2
DisableWhileTyping=false
LmrTapButtonMap=true
ScrollMethod=2
TapAndDrag=false
TapToClick=true

[Libinput][1133][49272][Logitech USB Optical Mouse]
LeftHanded=false

[Mouse]
X11LibInputXAccelProfileFlat=true
XLbInptPointerAcceleration=0.8
)";

TEST(KdePointerSettingsTest, EachDeviceHasItsOwnSectionAndNoneLeavesLibinputsDefaults) {
  Warnings warnings;
  const DesktopPointerSettings kde = KdePointerSettings(kKcminputrc, warnings.sink());
  EXPECT_EQ(kde.desktop, "KDE");
  ASSERT_TRUE(kde.of);
  EXPECT_EQ(kde.of(kMouse), (PointerSettings{.speed = -0.4,
                                             .accel_profile = AccelProfile::kFlat,
                                             .natural_scroll = true,
                                             .left_handed = true}));
  EXPECT_EQ(kde.of(kTouchpad), (PointerSettings{.tap = true,
                                                .tap_drag = false,
                                                .tap_button_map = TapButtonMap::kLeftMiddleRight,
                                                .scroll_method = ScrollMethod::kEdge,
                                                .click_method = ClickMethod::kClickFinger,
                                                .disable_while_typing = false}));
  // Another product of the same name, and a device without a section.
  EXPECT_EQ(kde.of({"Logitech USB Optical Mouse", 1133, 49272, false}).left_handed, false);
  EXPECT_EQ(kde.of({"Another mouse", 1, 2, false}), PointerSettings{});
  EXPECT_TRUE(warnings.lines.empty()) << warnings.lines[0];
}

TEST(KdePointerSettingsTest, AValueNotKWinsIsLeftOutWithALineAndTheRestKept) {
  struct Case {
    const char* line;
    const char* said;  // in the warning; "" for none
  };
  const Case cases[] = {
      {"PointerAcceleration=1.5", "not between -1 and 1"},
      {"PointerAcceleration=nan", "not between -1 and 1"},
      {"PointerAcceleration=fast", "PointerAcceleration=fast"},
      {"PointerAccelerationProfile=4", "PointerAccelerationProfile=4"},
      {"ScrollMethod=3", "ScrollMethod=3"},
      {"ClickMethod=-1", "ClickMethod=-1"},
      {"ScrollButton=30", "ScrollButton=30"},
      {"LeftHanded=maybe", "LeftHanded=maybe"},
      {"NaturalScroll=99999999999999999999", "NaturalScroll=9999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Warnings warnings;
    const std::string text = std::string("[Libinput][1133][49271][Logitech USB Optical Mouse]\n") +
                             c.line + "\nTapToClick=true\n";
    const PointerSettings s = KdePointerSettings(text, warnings.sink()).of(kMouse);
    EXPECT_EQ(s, PointerSettings{.tap = true});
    ASSERT_EQ(warnings.lines.size(), 1u);
    EXPECT_NE(warnings.lines[0].find(c.said), std::string::npos) << warnings.lines[0];
    EXPECT_NE(warnings.lines[0].find("Logitech"), std::string::npos) << warnings.lines[0];
  }
  // Sections that are no device's are not read, and not said.
  Warnings warnings;
  const auto kde = KdePointerSettings(
      "[Libinput][x][1][A]\nLeftHanded=true\n[Libinput][99999999][1][A]\nLeftHanded=true\n"
      "[Libinput][1]\nLeftHanded=true\n[Libinput][1][1][A\nLeftHanded=true\n"
      "LeftHanded=true\n\xff\xfe=\x01\n",
      warnings.sink());
  EXPECT_EQ(kde.of({"A", 1, 1, false}), PointerSettings{});
  EXPECT_TRUE(warnings.lines.empty());
}

// Trimmed from sway 1.7's answer in the test VM: a keyboard, a mouse set
// left-handed with natural scrolling and a flat speed, a touchpad.
const char kSwayInputs[] = R"json([
  {"identifier": "1:1:AT_Translated_Set_2_keyboard", "name": "AT Translated Set 2 keyboard",
   "vendor": 1, "product": 1, "type": "keyboard", "xkb_active_layout_name": "English (US)",
   "libinput": {"send_events": "enabled"}},
  {"identifier": "1133:49271:Logitech_USB_Optical_Mouse", "name": "Logitech USB Optical Mouse",
   "vendor": 1133, "product": 49271, "type": "pointer",
   "libinput": {"send_events": "enabled", "accel_speed": 0.5, "accel_profile": "flat",
                "natural_scroll": "enabled", "left_handed": "enabled",
                "middle_emulation": "disabled", "scroll_method": "on_button_down",
                "scroll_button": 274}},
  {"identifier": "2:7:SynPS/2_Synaptics_TouchPad", "name": "SynPS/2 Synaptics TouchPad",
   "vendor": 2, "product": 7, "type": "touchpad",
   "libinput": {"send_events": "enabled", "tap": "enabled", "tap_button_map": "lrm",
                "tap_drag": "enabled", "tap_drag_lock": "disabled", "accel_speed": 0.0,
                "accel_profile": "adaptive", "natural_scroll": "disabled",
                "left_handed": "disabled", "click_method": "button_areas",
                "scroll_method": "two_finger", "dwt": "enabled",
                "calibration_matrix": [1.0, 0.0, 0.0, 0.0, 1.0, 0.0]}}
])json";

TEST(SwayPointerSettingsTest, EachDeviceAsSwayHasSetItUp) {
  Warnings warnings;
  const DesktopPointerSettings sway = SwayPointerSettings(kSwayInputs, warnings.sink());
  EXPECT_EQ(sway.desktop, "sway");
  EXPECT_EQ(sway.of(kMouse), (PointerSettings{.speed = 0.5,
                                              .accel_profile = AccelProfile::kFlat,
                                              .natural_scroll = true,
                                              .left_handed = true,
                                              .middle_emulation = false,
                                              .scroll_method = ScrollMethod::kOnButtonDown,
                                              .scroll_button = 274}));
  EXPECT_EQ(sway.of(kTouchpad), (PointerSettings{.speed = 0.0,
                                                 .accel_profile = AccelProfile::kAdaptive,
                                                 .natural_scroll = false,
                                                 .left_handed = false,
                                                 .tap = true,
                                                 .tap_drag = true,
                                                 .tap_drag_lock = false,
                                                 .tap_button_map = TapButtonMap::kLeftRightMiddle,
                                                 .scroll_method = ScrollMethod::kTwoFinger,
                                                 .click_method = ClickMethod::kButtonAreas,
                                                 .disable_while_typing = true}));
  // Another mouse of the vendor's, unknown to sway.
  EXPECT_EQ(sway.of({"Logitech USB Optical Mouse", 1133, 1, false}), PointerSettings{});
  EXPECT_TRUE(warnings.lines.empty()) << warnings.lines[0];
}

TEST(SwayPointerSettingsTest, AnAnswerOrAValueNotSwaysIsLeftOutWithALine) {
  struct Case {
    size_t warnings;
    PointerSettings mouse;
  };
  const auto mouse = [](const char* libinput) {
    return std::string(R"([{"name": "Logitech USB Optical Mouse", "vendor": 1133,)"
                       R"( "product": 49271, "libinput": )") +
           libinput + "}]";
  };
  const std::string texts[] = {
      "not json",
      R"({"name": "a list it is not"})",
      mouse(R"({"accel_speed": 3, "left_handed": "enabled"})"),
      mouse(R"({"accel_speed": "fast", "left_handed": "enabled"})"),
      mouse(R"({"accel_profile": "warp", "left_handed": "enabled"})"),
      mouse(R"({"natural_scroll": true, "left_handed": "enabled"})"),
      mouse(R"({"scroll_button": -4, "left_handed": "enabled"})"),
      mouse(R"({"scroll_method": ["edge"], "left_handed": "enabled"})"),
      // No device's: no ids, or ids out of range, or no settings at all.
      R"([{"name": "Logitech USB Optical Mouse", "libinput": {"left_handed": "enabled"}},
          {"name": "Logitech USB Optical Mouse", "vendor": 1133, "product": 4927100000,
           "libinput": {"left_handed": "enabled"}},
          {"name": "Logitech USB Optical Mouse", "vendor": 1133, "product": 49271,
           "libinput": "enabled"}, 7, null])",
  };
  // What is left of each, beside the line said.
  const PointerSettings left_handed{.left_handed = true};
  const Case cases[] = {
      {1, {}},          {1, {}},          {1, left_handed}, {1, left_handed}, {1, left_handed},
      {1, left_handed}, {1, left_handed}, {1, left_handed}, {0, {}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(texts[i]);
    Warnings warnings;
    const DesktopPointerSettings sway = SwayPointerSettings(texts[i], warnings.sink());
    EXPECT_EQ(sway.of(kMouse), cases[i].mouse);
    EXPECT_EQ(warnings.lines.size(), cases[i].warnings);
  }
}

class GnomePointerSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(
                                           source, "org.gnome.desktop.peripherals.touchpad", TRUE)
                                     : nullptr;
    if (schema == nullptr) GTEST_SKIP() << "GNOME's schemas are not installed";
    g_settings_schema_unref(schema);
    char name[] = "/tmp/quillimo-gnome-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }
  // The settings, from a key file as GLib's key-file backend keeps them.
  DesktopPointerSettings Read(const std::string& keyfile, Warnings& warnings) {
    const std::string path = folder_ + "/keyfile";
    std::ofstream(path) << keyfile;
    return GnomePointerSettings(warnings.sink(), path.c_str());
  }
  std::string folder_;
};

TEST_F(GnomePointerSettingsTest, MiceAndTouchpadsEachHaveTheirsAndGnomesDefaultsFillTheRest) {
  Warnings warnings;
  const DesktopPointerSettings set = Read(R"([org/gnome/desktop/peripherals/mouse]
speed=0.25
left-handed=true
accel-profile='flat'

[org/gnome/desktop/peripherals/touchpad]
tap-to-click=true
left-handed='mouse'
two-finger-scrolling-enabled=false
edge-scrolling-enabled=true
click-method='areas'
tap-button-map='lmr'
)",
                                          warnings);
  EXPECT_EQ(set.desktop, "GNOME");
  ASSERT_TRUE(set.of);
  EXPECT_EQ(set.of(kMouse), (PointerSettings{.speed = 0.25,
                                             .accel_profile = AccelProfile::kFlat,
                                             .natural_scroll = false,
                                             .left_handed = true,
                                             .middle_emulation = false}));
  // The touchpad's hand is the mouse's; its natural scrolling and dragging
  // GNOME's defaults (not libinput's).
  EXPECT_EQ(set.of(kTouchpad), (PointerSettings{.speed = 0,
                                                .natural_scroll = true,
                                                .left_handed = true,
                                                .middle_emulation = false,
                                                .tap = true,
                                                .tap_drag = true,
                                                .tap_drag_lock = false,
                                                .tap_button_map = TapButtonMap::kLeftMiddleRight,
                                                .scroll_method = ScrollMethod::kEdge,
                                                .click_method = ClickMethod::kButtonAreas,
                                                .disable_while_typing = true}));
  EXPECT_TRUE(warnings.lines.empty());
}

TEST_F(GnomePointerSettingsTest, AValueOfTheWrongKindOrRangeIsGnomesDefault) {
  Warnings warnings;
  const DesktopPointerSettings set = Read(R"([org/gnome/desktop/peripherals/mouse]
speed=7.0
left-handed='yes'
accel-profile='warp'
natural-scroll=true
)",
                                          warnings);
  const PointerSettings mouse = set.of(kMouse);
  EXPECT_EQ(mouse.speed, 0);
  EXPECT_EQ(mouse.left_handed, false);
  EXPECT_EQ(mouse.accel_profile, std::nullopt);
  EXPECT_EQ(mouse.natural_scroll, true);
}

// What the device was asked, in order, and what it refused.
class RecordingTarget : public PointerConfigTarget {
 public:
  explicit RecordingTarget(bool touchpad) : touchpad_(touchpad) {}
  std::vector<std::string> calls;
  bool SetSpeed(double v) override { return Log("speed " + std::to_string(v), true); }
  bool SetAccelProfile(AccelProfile p) override {
    return Log(p == AccelProfile::kFlat ? "profile flat" : "profile adaptive", true);
  }
  bool SetNaturalScroll(bool on) override { return Log("natural " + On(on), true); }
  bool SetLeftHanded(bool on) override { return Log("left-handed " + On(on), true); }
  bool SetMiddleEmulation(bool on) override { return Log("middle " + On(on), !touchpad_); }
  bool SetTap(bool on) override { return Log("tap " + On(on), touchpad_); }
  bool SetTapDrag(bool on) override { return Log("drag " + On(on), touchpad_); }
  bool SetTapDragLock(bool on) override { return Log("drag-lock " + On(on), touchpad_); }
  bool SetTapButtonMap(TapButtonMap) override { return Log("map", touchpad_); }
  bool SetScrollMethod(ScrollMethod m) override {
    return Log("scroll " + std::to_string(static_cast<int>(m)), true);
  }
  bool SetScrollButton(uint32_t b) override {
    return Log("button " + std::to_string(b), !touchpad_);
  }
  bool SetClickMethod(ClickMethod) override { return Log("click", touchpad_); }
  bool SetDisableWhileTyping(bool on) override { return Log("dwt " + On(on), touchpad_); }

 private:
  static std::string On(bool on) { return on ? "on" : "off"; }
  bool Log(std::string call, bool taken) {
    calls.push_back(std::move(call) + (taken ? "" : " refused"));
    return taken;
  }
  bool touchpad_;
};

// The owner's injector: the run's uinput device, as the desktops see it.
const PointerDevice kInjector{kUinputDeviceName, kUinputVendor, kUinputDeviceProduct, false};

// GNOME's left-handed mice and natural scrolling are every mouse's, the
// injector's too: what goes in is turned back, so that it comes out once.
TEST_F(GnomePointerSettingsTest, TheInjectorIsSetUpAsEveryMouseAndItsEventsAreTurnedBack) {
  Warnings warnings;
  const struct {
    const char* keyfile;
    InjectorUndo undo;
  } cases[] = {
      {"[org/gnome/desktop/peripherals/mouse]\nleft-handed=true\nnatural-scroll=true\n",
       {true, true}},
      {"[org/gnome/desktop/peripherals/mouse]\nleft-handed=true\n", {true, false}},
      {"[org/gnome/desktop/peripherals/mouse]\nnatural-scroll=true\n", {false, true}},
      // A touchpad's settings are not a mouse's.
      {"[org/gnome/desktop/peripherals/touchpad]\nnatural-scroll=true\nleft-handed='left'\n",
       {false, false}},
  };
  for (const auto& c : cases) {
    const InjectorUndo undo = UndoOnInjector(Read(c.keyfile, warnings), kInjector);
    EXPECT_EQ(undo, c.undo) << c.keyfile;
  }
  const InjectorUndo both{true, true};
  EXPECT_EQ(both.Button(0x110), 0x111u);  // BTN_LEFT goes in as BTN_RIGHT
  EXPECT_EQ(both.Button(0x111), 0x110u);
  EXPECT_EQ(both.Button(0x112), 0x112u);  // the middle one stays
  EXPECT_EQ(both.Wheel(120), -120);
  EXPECT_EQ(InjectorUndo{}.Button(0x110), 0x110u);
  EXPECT_EQ(InjectorUndo{}.Wheel(120), 120);
  EXPECT_TRUE(warnings.lines.empty());
}

// KWin and sway set a device by its name: the user's left-handed mouse
// leaves the injector alone, unless the user set that one up too.
TEST(UndoOnInjectorTest, KdeAndSwaySetTheInjectorAloneByItsOwnName) {
  Warnings warnings;
  EXPECT_EQ(UndoOnInjector(KdePointerSettings(kKcminputrc, warnings.sink()), kInjector),
            InjectorUndo{});
  EXPECT_EQ(UndoOnInjector(SwayPointerSettings(kSwayInputs, warnings.sink()), kInjector),
            InjectorUndo{});
  const std::string own =
      std::string(kKcminputrc) + "[Libinput][20809][1][Quillimo virtual input]\nLeftHanded=true\n";
  EXPECT_EQ(UndoOnInjector(KdePointerSettings(own, warnings.sink()), kInjector),
            (InjectorUndo{true, false}));
  EXPECT_EQ(UndoOnInjector(DesktopPointerSettings{}, kInjector), InjectorUndo{});
  EXPECT_TRUE(warnings.lines.empty());
}

TEST(ApplyPointerSettingsTest, EachSettingIsAskedForAndWhatTheDeviceLacksIsNamed) {
  const PointerSettings all{.speed = -0.5,
                            .accel_profile = AccelProfile::kFlat,
                            .natural_scroll = true,
                            .left_handed = true,
                            .middle_emulation = false,
                            .tap = true,
                            .scroll_method = ScrollMethod::kOnButtonDown,
                            .scroll_button = 274};
  RecordingTarget mouse(false);
  EXPECT_EQ(ApplyPointerSettings(all, mouse), "tap");
  // The profile before its speed, the scroll button before the method that
  // needs it.
  EXPECT_EQ(mouse.calls, (std::vector<std::string>{"profile flat", "speed -0.500000", "natural on",
                                                   "left-handed on", "middle off", "tap on refused",
                                                   "button 274", "scroll 3"}));
  RecordingTarget pad(true);
  EXPECT_EQ(ApplyPointerSettings(all, pad), "middle-emulation scroll-button");
  RecordingTarget nothing(false);
  EXPECT_EQ(ApplyPointerSettings({}, nothing), "");
  EXPECT_TRUE(nothing.calls.empty());
}

// The session's desktop, found by its environment, each variable as it
// was before the test afterwards.
class DesktopChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"SWAYSOCK", "XDG_CURRENT_DESKTOP", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    char name[] = "/tmp/quillimo-desktop-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override {
    if (server_.joinable()) server_.join();
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    fs::remove_all(folder_);
  }
  // A sway that answers one request with `header` (its magic, length and
  // type) and `body`, after checking that the request is get_inputs.
  void Sway(std::string header, std::string body) {
    const std::string path = folder_ + "/sway-ipc.sock";
    unlink(path.c_str());
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener_, 1), 0);
    setenv("SWAYSOCK", path.c_str(), 1);
    server_ = std::thread([this, header, body] {
      const int fd = accept(listener_, nullptr, nullptr);
      char request[14];
      ssize_t got = 0;
      while (got < 14) {
        const ssize_t n = read(fd, request + got, 14 - got);
        if (n <= 0) break;
        got += n;
      }
      asked_ = std::string(request, got);
      const std::string reply = header + body;
      [[maybe_unused]] ssize_t n = write(fd, reply.data(), reply.size());
      close(fd);
      close(listener_);
    });
  }
  static std::string Header(uint32_t length, uint32_t type = 100) {
    std::string h = "i3-ipc";
    h.append(reinterpret_cast<const char*>(&length), 4);
    h.append(reinterpret_cast<const char*>(&type), 4);
    return h;
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::string folder_;
  int listener_ = -1;
  std::thread server_;
  std::string asked_;
};

TEST_F(DesktopChoiceTest, SwayIsAskedThroughItsSocket) {
  const std::string body = kSwayInputs;
  Sway(Header(static_cast<uint32_t>(body.size())), body);
  // sway's variable wins over a desktop name of the session.
  setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
  const DesktopPointerSettings read = ReadDesktopPointerSettings();
  server_.join();
  EXPECT_EQ(asked_, Header(0));
  EXPECT_EQ(read.desktop, "sway");
  ASSERT_TRUE(read.of);
  EXPECT_EQ(read.of(kMouse).left_handed, true);
}

TEST_F(DesktopChoiceTest, ASwayAnswerThatIsNotOneIsNotRead) {
  const struct {
    std::string header, body;
  } answers[] = {
      {Header(1u << 30), "[]"},  // longer than any answer
      {Header(2, 0), "[]"},      // another request's
      {"i3-ipX" + Header(2).substr(6), "[]"},
      {Header(100), "[]"},  // cut short
  };
  for (const auto& answer : answers) {
    Sway(answer.header, answer.body);
    testing::internal::CaptureStderr();
    const DesktopPointerSettings read = ReadDesktopPointerSettings();
    const std::string said = testing::internal::GetCapturedStderr();
    server_.join();
    EXPECT_FALSE(read.of);
    EXPECT_NE(said.find("libinput's defaults apply"), std::string::npos) << said;
  }
  setenv("SWAYSOCK", (folder_ + "/nobody-listens").c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadDesktopPointerSettings().of);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("nobody-listens"), std::string::npos);
}

TEST_F(DesktopChoiceTest, KdeIsReadFromTheUsersConfigFolderAndAnotherDesktopHasNone) {
  setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
  setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
  // No file yet: every device as libinput has it.
  EXPECT_EQ(ReadDesktopPointerSettings().of(kMouse), PointerSettings{});
  std::ofstream(folder_ + "/kcminputrc") << kKcminputrc;
  const DesktopPointerSettings kde = ReadDesktopPointerSettings();
  EXPECT_EQ(kde.desktop, "KDE");
  EXPECT_EQ(kde.of(kMouse).left_handed, true);
  setenv("XDG_CURRENT_DESKTOP", "XFCE", 1);
  EXPECT_FALSE(ReadDesktopPointerSettings().of);
  unsetenv("XDG_CURRENT_DESKTOP");
  EXPECT_FALSE(ReadDesktopPointerSettings().of);
  // A file far larger than any of KDE's is not read.
  setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
  fs::resize_file(folder_ + "/kcminputrc", 8 << 20);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadDesktopPointerSettings().of);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("larger than"), std::string::npos);
  // A FIFO in its place is refused at once, not waited on for a writer.
  fs::remove(folder_ + "/kcminputrc");
  ASSERT_EQ(mkfifo((folder_ + "/kcminputrc").c_str(), 0600), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadDesktopPointerSettings().of);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not a regular file"), std::string::npos);
}

}  // namespace
}  // namespace quillimo
