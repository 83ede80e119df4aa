// The hook facility from the kernel's input devices: every keyboard and
// pointing device in /dev/input (those plugged in later too), read on a
// thread of its own and handed to the GUI thread in order, as the X11
// facility does with XInput2. The desktop-wide view of input that a Wayland
// session gives no client.
#ifndef QUILLIMO_PLATFORM_EVDEV_EVDEV_HOOKS_H_
#define QUILLIMO_PLATFORM_EVDEV_EVDEV_HOOKS_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/hooks.h"

namespace quillimo {

// By evdev key code, the virtual-key code it reports (0: none) with Num
// Lock on and off (the keypad's digits or its navigation codes); the keys
// by their place on a US keyboard where a table is empty.
struct EvdevKeyTables {
  std::vector<int> num_lock;
  std::vector<int> no_num_lock;
};

// `folder` is where the device nodes are. Each keyboard's Num Lock is its
// LED's (read at open, then followed), or its Num Lock key's toggling
// where it has no LED. Event times are CLOCK_MONOTONIC milliseconds.
// Events of Quillimo's own uinput device (a replay) are marked injected.
// Throws std::runtime_error, saying how to get access, when there are
// devices but none can be read (the `input` group), and when the folder
// cannot be watched.
std::unique_ptr<HookFacility> CreateEvdevHooks(Dispatcher dispatch, EvdevKeyTables tables = {},
                                               std::string folder = "/dev/input");

// The message for a user without read access to the devices.
std::string EvdevAccessHint();

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_EVDEV_EVDEV_HOOKS_H_
