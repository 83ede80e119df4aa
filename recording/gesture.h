// The gesture that ends a recording (a click on the record button, Alt+F4,
// a click on the title bar's close button, a menu's "Exit") is input aimed
// at Quillimo, not part of what the user recorded: these find where it
// begins, so that the saved script ends just before it.
#ifndef QUILLIMO_RECORDING_GESTURE_H_
#define QUILLIMO_RECORDING_GESTURE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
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
size_t last_gesture_start(const std::vector<ScriptEntry>& record);
size_t last_gesture_start(const std::deque<ScriptEntry>& record);

}  // namespace quillimo

#endif  // QUILLIMO_RECORDING_GESTURE_H_
