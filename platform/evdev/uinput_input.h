// The input services through the kernel: uinput devices made for each run,
// which every compositor (and X server) reads as it reads a real mouse and
// keyboard. Needs write access to /dev/uinput (packaging/60-quillimo-
// uinput.rules gives it to the seated user).
#ifndef QUILLIMO_PLATFORM_EVDEV_UINPUT_INPUT_H_
#define QUILLIMO_PLATFORM_EVDEV_UINPUT_INPUT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/evdev/pointer_settings.h"
#include "platform/evdev/xkb_keycodes.h"
#include "platform/input.h"
#include "platform/linux/layout.h"

namespace quillimo {

// The devices' names, by which the hooks on the kernel's devices know a
// replay's events: the run's device (absolute pointer, buttons, wheels,
// keys), and its relative mouse, for the mouse's own motion
// (MOUSEEVENTF_MOVE). The motion has a device of its own because readers
// take a device with both absolute and relative axes for a relative one
// (the X server's libinput driver) and lose its absolute moves.
inline constexpr char kUinputDeviceName[] = "Quillimo virtual input";
inline constexpr char kUinputMouseName[] = "Quillimo virtual mouse";
inline constexpr uint16_t kUinputVendor = 0x5149;  // "QI"
inline constexpr uint16_t kUinputDeviceProduct = 0x0001, kUinputMouseProduct = 0x0002;
// Whether `name` (null: none) is one of them.
bool IsUinputDeviceName(const char* name);

struct UinputKeymap {
  // The session's XKB keymap (wl_keyboard.keymap's text) and the keysyms of
  // each virtual-key code; without both, keys go by their US positions.
  std::string text;
  KeysymsForVirtualKeyFn keysyms;
};

// Makes the devices and waits (a bounded time) until they are in /dev/input
// and udev has announced them, so that readers are there for the first
// event.
// Positions are absolute over `layout`'s box, clamped to its outputs.
// Throws std::runtime_error with a one-line message naming /dev/uinput and
// the fix when the device cannot be made.
// `undo`: what the desktop does to the run's device (GNOME's left-handed
// buttons and natural scrolling apply to every mouse, this one too), turned
// back so that a script's right button is the desktop's right button.
std::unique_ptr<InputServices> CreateUinputInput(const OutputLayout& layout,
                                                 const UinputKeymap& keymap = {},
                                                 const InjectorUndo& undo = {});

// The layout in QUILLIMO_UINPUT_LAYOUT ("1280x1024+0+0", outputs apart by
// commas), for tests that have a kernel but no compositor to ask; nullopt
// when it is unset. Throws std::runtime_error when it does not parse.
std::optional<OutputLayout> UinputLayoutFromEnvironment();

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_EVDEV_UINPUT_INPUT_H_
