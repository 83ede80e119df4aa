// The words of a script entry: its kinds and the message names the hooks
// report, which the recorder writes and the reader and replay act on. A leaf
// below both the hook facility (platform/), which names its events with
// these, and the scripts (script/): neither includes the other.
#ifndef QUILLIMO_VOCABULARY_ENTRY_NAMES_H_
#define QUILLIMO_VOCABULARY_ENTRY_NAMES_H_

namespace quillimo {

inline constexpr const char kMouseKind[] = "EM";
inline constexpr const char kKeyKind[] = "EK";
// The mouse's own motion: [dx, dy]. A kind of its own, so that a reader that
// does not know it waits its delay and moves nothing.
inline constexpr const char kRelativeKind[] = "ER";

// Message names the rest of the system acts on. Other buttons and the wheel
// get names of their own (see kMouseMiddleDown ...); they are stored as they
// come and replay only moves the cursor for them.
inline constexpr const char kMouseLeftDown[] = "mouse left down";
inline constexpr const char kMouseLeftUp[] = "mouse left up";
inline constexpr const char kMouseRightDown[] = "mouse right down";
inline constexpr const char kMouseRightUp[] = "mouse right up";
inline constexpr const char kMouseMove[] = "mouse move";
inline constexpr const char kKeyDown[] = "key down";
inline constexpr const char kKeyUp[] = "key up";
inline constexpr const char kMouseMiddleDown[] = "mouse middle down";
inline constexpr const char kMouseMiddleUp[] = "mouse middle up";
inline constexpr const char kMouseWheel[] = "mouse wheel";
inline constexpr const char kMouseHWheel[] = "mouse hwheel";
inline constexpr const char kMouseX1Down[] = "mouse x1 down";
inline constexpr const char kMouseX1Up[] = "mouse x1 up";
inline constexpr const char kMouseX2Down[] = "mouse x2 down";
inline constexpr const char kMouseX2Up[] = "mouse x2 up";
inline constexpr const char kMouseMoveRelative[] = "mouse move relative";

}  // namespace quillimo

#endif  // QUILLIMO_VOCABULARY_ENTRY_NAMES_H_
