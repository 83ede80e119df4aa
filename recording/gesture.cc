#include "recording/gesture.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/hooks.h"
#include "platform/keys.h"

namespace quillimo {
namespace {

enum class Way { kPress, kRelease, kOther };

struct Action {
  Way way = Way::kOther;
  std::string what;  // the key or button: "EK 65", "EM mouse left"
};

Action Classify(const ScriptEntry& e) {
  if (e.kind == kKeyKind) {
    if (e.message == kKeyDown) return {Way::kPress, "EK " + std::to_string(e.a)};
    if (e.message == kKeyUp) return {Way::kRelease, "EK " + std::to_string(e.a)};
    return {};
  }
  if (e.kind == kMouseKind) {
    const std::string_view m = e.message;
    if (m.ends_with(" down")) return {Way::kPress, "EM " + std::string(m.substr(0, m.size() - 5))};
    if (m.ends_with(" up")) return {Way::kRelease, "EM " + std::string(m.substr(0, m.size() - 3))};
  }
  return {};
}

}  // namespace

template <typename Entries>
size_t LastGestureStartIn(const Entries& record) {
  // Walk back from the end. `open` holds what the tail releases and whose
  // press is further back; while it is not empty, everything belongs to the
  // gesture. Once it is empty, only presses still held at the end (or
  // repeats of a press in the tail) extend the gesture -- the Alt of Alt+F4,
  // a Shift held through the click; anything else is the user's own input.
  std::vector<std::string> open;
  size_t start = record.size();
  bool pressed_or_released = false;  // the tail holds more than moves
  int64_t span = 0;                  // from the entry at `start` to the end
  for (size_t i = record.size(); i-- > 0;) {
    if (start < record.size()) {
      span += std::max<int64_t>(record[start].delay, 0);
      if (span > kMaxGestureMs) break;
    }
    const Action action = Classify(record[i]);
    const bool in_pair = !open.empty();
    if (action.way == Way::kRelease) {
      if (!in_pair && pressed_or_released) break;  // an earlier, finished action
      open.push_back(action.what);
    } else if (action.way == Way::kPress) {
      // Matches a release of the tail, repeats a press of it (auto-repeat),
      // or is still held at the end: part of the gesture either way.
      std::erase(open, action.what);
    } else if (!in_pair && pressed_or_released) {
      break;  // a move or a wheel step before the gesture
    }
    if (action.way != Way::kOther) pressed_or_released = true;
    start = i;
  }
  // A release whose press is not in the record (pressed before the recording
  // began) leaves `open` non-empty to the start: the span limit still holds.
  return start;
}

namespace {

bool IsAltPress(const ScriptEntry& e) {
  return e.kind == kKeyKind && e.message == kKeyDown &&
         (e.a == VK_MENU || e.a == VK_LMENU || e.a == VK_RMENU);
}

}  // namespace

template <typename Entries>
bool ClosesWindowIn(const Entries& record, size_t start, const FrameTest& on_frame) {
  bool alt = false;
  for (size_t i = start; i < record.size(); ++i) {
    const ScriptEntry& e = record[i];
    if (e.kind == kKeyKind && e.message == kKeyDown) {
      if (IsAltPress(e)) alt = true;
      if (e.a == VK_F4 && alt) return true;
    }
    if (e.kind == kMouseKind && std::string_view(e.message).ends_with(" down") && on_frame &&
        on_frame(static_cast<int>(e.a), static_cast<int>(e.b))) {
      return true;
    }
  }
  // A close that comes with Alt just pressed is Alt+F4 whose F4 never
  // reached the hooks: a window manager's own binding took it (openbox's,
  // for wine's windows, whose hooks see only what X gives them).
  return start < record.size() && IsAltPress(record.back());
}

bool ClosesWindow(const std::vector<ScriptEntry>& record, size_t start, const FrameTest& on_frame) {
  return ClosesWindowIn(record, start, on_frame);
}

bool ClosesWindow(const std::deque<ScriptEntry>& record, size_t start, const FrameTest& on_frame) {
  return ClosesWindowIn(record, start, on_frame);
}

size_t LastGestureStart(const std::vector<ScriptEntry>& record) {
  return LastGestureStartIn(record);
}

size_t LastGestureStart(const std::deque<ScriptEntry>& record) {
  return LastGestureStartIn(record);
}

}  // namespace quillimo
