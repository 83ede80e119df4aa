// The desktop's own settings for its pointing devices (speed, acceleration,
// natural scrolling, left-handed buttons, a touchpad's taps and scrolling),
// read so that a mouse the recording owns (pointer_owner.h) moves, clicks
// and scrolls as it does for the desktop. Each desktop keeps them its own
// way: GNOME in GSettings, KDE in kcminputrc, sway behind its IPC socket.
// What is read is the user's file or another process's answer: sizes are
// bounded, and a value that is not one of the setting's is left out with a
// line on standard error.
#ifndef QUILLIMO_PLATFORM_EVDEV_POINTER_SETTINGS_H_
#define QUILLIMO_PLATFORM_EVDEV_POINTER_SETTINGS_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quillimo {

// A pointing device as the desktops tell theirs apart.
struct PointerDevice {
  std::string name;  // the kernel's ("Logitech USB Optical Mouse")
  uint32_t vendor = 0;
  uint32_t product = 0;
  bool touchpad = false;
};

enum class AccelProfile { kFlat, kAdaptive };
enum class ScrollMethod { kNone, kTwoFinger, kEdge, kOnButtonDown };
enum class ClickMethod { kNone, kButtonAreas, kClickFinger };
enum class TapButtonMap { kLeftRightMiddle, kLeftMiddleRight };

// What a desktop has set; a setting it leaves alone stays as libinput has
// it.
struct PointerSettings {
  std::optional<double> speed = std::nullopt;  // [-1, 1]
  std::optional<AccelProfile> accel_profile = std::nullopt;
  std::optional<bool> natural_scroll = std::nullopt;
  std::optional<bool> left_handed = std::nullopt;
  std::optional<bool> middle_emulation = std::nullopt;
  std::optional<bool> tap = std::nullopt;
  std::optional<bool> tap_drag = std::nullopt;
  std::optional<bool> tap_drag_lock = std::nullopt;
  std::optional<TapButtonMap> tap_button_map = std::nullopt;
  std::optional<ScrollMethod> scroll_method = std::nullopt;
  std::optional<uint32_t> scroll_button = std::nullopt;  // an evdev button code
  std::optional<ClickMethod> click_method = std::nullopt;
  std::optional<bool> disable_while_typing = std::nullopt;

  bool operator==(const PointerSettings&) const = default;
};

// Told once for each value left out (what, where, why).
using SettingsWarning = std::function<void(const std::string&)>;

// One desktop's settings, device by device.
struct DesktopPointerSettings {
  std::string desktop;  // "GNOME", "KDE", "sway"
  std::function<PointerSettings(const PointerDevice&)> of;
};

// KDE Plasma's: the text of kcminputrc, whose [Libinput][VENDOR][PRODUCT]
// [NAME] sections KWin applies device by device (a device without one keeps
// libinput's defaults, as KWin leaves it).
DesktopPointerSettings KdePointerSettings(const std::string& kcminputrc,
                                          const SettingsWarning& warn);

// sway's: the answer to its IPC get_inputs, each device's libinput settings
// as sway has applied them.
DesktopPointerSettings SwayPointerSettings(const std::string& get_inputs_json,
                                           const SettingsWarning& warn);

// GNOME's: org.gnome.desktop.peripherals.mouse and .touchpad, through
// GSettings (dconf in a GNOME session; the schemas' defaults where nothing
// is set). `keyfile`, when given, is read instead through GLib's key-file
// backend (a test's fixture). Nothing where the schemas are not installed.
DesktopPointerSettings GnomePointerSettings(const SettingsWarning& warn,
                                            const char* keyfile = nullptr);

// The desktop of this session's, found by its environment: sway
// (SWAYSOCK), KDE or GNOME (XDG_CURRENT_DESKTOP). `of` is empty for
// another desktop, or when its settings cannot be read (said on standard
// error).
DesktopPointerSettings ReadDesktopPointerSettings();

// libinput's device configuration, as far as a device offers it; the
// pointer owner's is libinput's own, a test's records what it is asked.
class PointerConfigTarget {
 public:
  virtual ~PointerConfigTarget() = default;
  // Each returns whether the device took the value (one it does not have,
  // a mouse's tapping, is refused).
  virtual bool SetSpeed(double speed) = 0;
  virtual bool SetAccelProfile(AccelProfile profile) = 0;
  virtual bool SetNaturalScroll(bool on) = 0;
  virtual bool SetLeftHanded(bool on) = 0;
  virtual bool SetMiddleEmulation(bool on) = 0;
  virtual bool SetTap(bool on) = 0;
  virtual bool SetTapDrag(bool on) = 0;
  virtual bool SetTapDragLock(bool on) = 0;
  virtual bool SetTapButtonMap(TapButtonMap map) = 0;
  virtual bool SetScrollMethod(ScrollMethod method) = 0;
  virtual bool SetScrollButton(uint32_t button) = 0;
  virtual bool SetClickMethod(ClickMethod method) = 0;
  virtual bool SetDisableWhileTyping(bool on) = 0;
};

// What the owner injects goes through the desktop a second time, on the
// device it injects through: GNOME sets every mouse alike, that one too, so
// its left-handed buttons and natural scrolling would apply twice (KDE and
// sway set a device by its name: theirs is left alone). The events already
// made by the desktop's settings go in turned back by what the desktop does
// to that device, and come out as the desktop made them.
struct InjectorUndo {
  bool swap_buttons = false;   // left for right
  bool reverse_wheel = false;  // both axes

  uint32_t Button(uint32_t code) const;  // an evdev button code
  int Wheel(int delta) const;
  bool operator==(const InjectorUndo&) const = default;
};
InjectorUndo UndoOnInjector(const DesktopPointerSettings& desktop, const PointerDevice& injector);

// Sets what `settings` holds; returns the names of the settings the device
// refused (for the trace: a device without them is no fault).
std::string ApplyPointerSettings(const PointerSettings& settings, PointerConfigTarget& target);

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_EVDEV_POINTER_SETTINGS_H_
