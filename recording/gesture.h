// The gesture that ends a recording (a click on the record button, Alt+F4,
// a click on the title bar's close button, a menu's "Exit") is input aimed
// at Quillimo, not part of what the user recorded: these find where it
// begins, so that the saved script ends just before it.
#ifndef QUILLIMO_RECORDING_GESTURE_H_
#define QUILLIMO_RECORDING_GESTURE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "script/script.h"

namespace quillimo {

// A gesture never spans more than this: older input is the user's own, even
// when it leads into the gesture (a key held down since).
inline constexpr int64_t kMaxGestureMs = 5000;

// Where the last gesture of `record` begins: the trailing presses and
// releases that belong together -- a click, a key with its release, a chord
// such as Alt+F4 whose keys are still down -- together with the keys or
// buttons pressed right before it and still held. Input before the last
// completed press-and-release that precedes it is never part of it.
// Returns record.size() when the record is empty.
size_t LastGestureStart(const std::vector<ScriptEntry>& record);
size_t LastGestureStart(const std::deque<ScriptEntry>& record);

// Whether a screen point lies on a window's frame (its title bar, border
// and close button), outside its client area.
using FrameTest = std::function<bool(int x, int y)>;

// Whether the entries of `record` from `start` on are a gesture that closes
// a window: Alt+F4 (either Alt; or Alt just pressed, its F4 taken before the
// hooks saw it), or a click on the window's frame as `on_frame` tells (none
// without it). Anything else -- the user's last key,
// a click elsewhere -- did not close it: a close sent by another program, or
// a click that went to the window manager and never reached us.
bool ClosesWindow(const std::vector<ScriptEntry>& record, size_t start, const FrameTest& on_frame);
bool ClosesWindow(const std::deque<ScriptEntry>& record, size_t start, const FrameTest& on_frame);

}  // namespace quillimo

#endif  // QUILLIMO_RECORDING_GESTURE_H_
