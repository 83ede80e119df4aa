// Virtual-key codes <-> the kernel's key codes (linux/input-event-codes.h),
// by position on a US keyboard: the keys a code presses on the "us" map,
// and the code a key reports. Pure; the uinput injector and the evdev event
// source share it.
#ifndef QUILLIMO_PLATFORM_EVDEV_EVDEV_KEYS_H_
#define QUILLIMO_PLATFORM_EVDEV_EVDEV_KEYS_H_

#include <vector>

namespace quillimo {

// The key that `vk` presses on a US map: the generic modifiers 16-18 press
// the left ones, Clear (12) the keypad 5. 0 for a code without a key.
int EvdevCodeForVirtualKey(int vk);

// The virtual-key code a key reports, with the side-specific codes 160-165
// for the modifiers (as Windows low-level hooks report them) and the digit
// codes 96-105 for the keypad, whatever Num Lock says. 0 for a key without one.
int VirtualKeyForEvdevCode(int code);

// The same with Num Lock off: the keypad's digit and decimal keys report
// the navigation codes (VK_END, VK_HOME ..., VK_CLEAR for the 5) Windows
// reports for them then.
int VirtualKeyForEvdevCodeWithoutNumLock(int code);

// Every virtual-key code with a key, ascending.
std::vector<int> EvdevMappedVirtualKeys();

// The key codes a device of ours sends: the keyboard's, below the buttons.
inline constexpr int kFirstEvdevKey = 1;     // KEY_ESC
inline constexpr int kLastEvdevKey = 0x0f8;  // KEY_MICMUTE

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_EVDEV_EVDEV_KEYS_H_
