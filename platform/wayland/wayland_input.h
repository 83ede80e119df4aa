// The input services of a Wayland session whose compositor offers the
// wlroots virtual pointer and the virtual keyboard (sway, Hyprland, labwc,
// river, Wayfire): no privileges needed. No Wayland headers here: the
// chooser includes this.
#ifndef QUILLIMO_PLATFORM_WAYLAND_WAYLAND_INPUT_H_
#define QUILLIMO_PLATFORM_WAYLAND_WAYLAND_INPUT_H_

#include <memory>
#include <string>

#include "platform/input.h"
#include "platform/linux/layout.h"

namespace quillimo {

// Injects through zwlr_virtual_pointer_v1 (absolute moves over the whole
// layout, the five buttons, both wheels) and zwp_virtual_keyboard_v1 (with
// the seat's own keymap, so a key types what it types on the user's
// layout). Throws std::runtime_error with a one-line reason when there is
// no compositor to reach or it lacks either protocol.
std::unique_ptr<InputServices> CreateWlrootsInput();

// What a backend outside this room needs of the session: the outputs'
// layout in logical pixels, and the seat keyboard's keymap in XKB's text
// format (empty when the seat has no keyboard). Throws std::runtime_error
// when there is no compositor to reach.
struct WaylandSession {
  OutputLayout layout;
  std::string keymap;
};
WaylandSession ReadWaylandSession();

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_WAYLAND_WAYLAND_INPUT_H_
