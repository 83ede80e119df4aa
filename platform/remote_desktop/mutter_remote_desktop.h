// The input services through mutter's own org.gnome.Mutter.RemoteDesktop
// D-Bus API on the user's session bus: for a GNOME session where
// /dev/uinput cannot be opened. mutter asks no consent of a session-bus
// client. Absolute positions go through a ScreenCast stream per monitor that
// nobody reads: mutter makes one only while PipeWire runs.
#ifndef QUILLIMO_PLATFORM_REMOTE_DESKTOP_MUTTER_REMOTE_DESKTOP_H_
#define QUILLIMO_PLATFORM_REMOTE_DESKTOP_MUTTER_REMOTE_DESKTOP_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/input.h"

namespace quillimo {

// Opens a connection of its own to the session bus, reads the monitors from
// org.gnome.Mutter.DisplayConfig, and starts a remote-desktop session with a
// stream per monitor; the session stops when the services are destroyed.
// `evdev_codes`: the key each virtual-key code presses on the seat's keymap
// (0 none); `layout_name`, the keymap's name for messages, or "".
// Throws std::runtime_error with a one-line message (no session bus, not
// mutter, PipeWire not running, a reply out of shape).
std::unique_ptr<InputServices> CreateMutterRemoteDesktopInput(
    const std::array<uint16_t, 256>& evdev_codes, const std::string& layout_name);

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_REMOTE_DESKTOP_MUTTER_REMOTE_DESKTOP_H_
