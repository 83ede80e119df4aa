// The global hook facility: every mouse and key event of the desktop, handed
// to callbacks on the GUI thread in the order the events happened. Events are
// observed only; a callback's result never blocks an event.
#ifndef QUILLIMO_PLATFORM_HOOKS_H_
#define QUILLIMO_PLATFORM_HOOKS_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vocabulary/entry_names.h"

namespace quillimo {

struct HookEvent {
  std::string message_name;
  // The event's own time in milliseconds (X server time, Windows message
  // time). It wraps round after 2^32 ms.
  uint32_t time_ms = 0;
  bool is_key = false;
  int key_code = 0;      // virtual-key code; key events only
  std::string key_name;  // key events only
  // The key's physical identity in scan-code form (platform/scan_codes.h);
  // 0 where the source cannot tell. Key events only.
  int scan = 0;
  // "mouse move relative": the mouse's own motion in its counts, before
  // the cursor is moved or held at a screen's edge. Delivered only to sets
  // that ask for it (HookSet::set_wants_relative).
  int dx = 0;
  int dy = 0;
  bool injected = false;  // synthetic input (XTest, SendInput)
  // The source cannot tell: a compositor's keys handed on to XWayland's
  // own keyboard are the user's and a virtual keyboard's (a replay's through
  // the compositor) alike.
  bool may_be_injected = false;
  // A wheel step's amount: 120 a notch, positive away from the user
  // ("mouse wheel") or to the right ("mouse hwheel").
  int wheel_delta = 0;
  // Where the cursor stood when a button or wheel event happened, when the
  // event source can tell it closer to the event than a later look at the
  // cursor would (on X11 the GUI thread sees an event a moment after it,
  // and a moving mouse is elsewhere by then).
  bool has_position = false;
  int x = 0;
  int y = 0;
};

// Returns true to let the event go on (always, here: events are never
// swallowed).
using HookCallback = std::function<bool(const HookEvent&)>;

// One set of hooks (the recorder's `hm`, the hotkeys' `hm2`). The two devices
// are installed and removed separately. All members are called on the GUI
// thread, and the callbacks run there.
class HookSet {
 public:
  virtual ~HookSet() = default;
  void set_mouse_callback(HookCallback callback) { mouse_callback_ = std::move(callback); }
  void set_key_callback(HookCallback callback) { key_callback_ = std::move(callback); }

  // Throw std::runtime_error when the backend cannot hook the device; the
  // set is then as before.
  void HookMouse() { SetDevice(&mouse_, true); }
  void UnhookMouse() { SetDevice(&mouse_, false); }
  void HookKeyboard() { SetDevice(&keyboard_, true); }
  void UnhookKeyboard() { SetDevice(&keyboard_, false); }
  bool mouse_hooked() const { return mouse_; }
  bool keyboard_hooked() const { return keyboard_; }
  // Whether the mouse's relative motion ("mouse move relative") is wanted
  // too, while the mouse is hooked. A source that cannot see it delivers
  // none.
  void set_wants_relative(bool wanted) { SetDevice(&relative_, wanted); }
  bool wants_relative() const { return relative_; }

 protected:
  // For backends: a device of this set was hooked or unhooked; make the
  // event source follow. A throw undoes the change.
  virtual void DevicesChanged() = 0;

  // For backends: deliver one event to this set if the matching device is
  // hooked.
  void Deliver(const HookEvent& event) const {
    if (event.is_key) {
      if (keyboard_ && key_callback_) key_callback_(event);
    } else if (mouse_ && mouse_callback_ &&
               (relative_ || event.message_name != kMouseMoveRelative)) {
      mouse_callback_(event);
    }
  }

  // For a backend's destructor: no device hooked any more (without calling
  // DevicesChanged, which the backend does itself then).
  void ForgetDevices() { mouse_ = keyboard_ = false; }

 private:
  void SetDevice(bool* flag, bool value) {
    if (*flag == value) return;
    *flag = value;
    try {
      DevicesChanged();
    } catch (...) {
      *flag = !value;
      throw;
    }
  }

  friend class HookSetList;

  HookCallback mouse_callback_;
  HookCallback key_callback_;
  bool mouse_ = false;
  bool keyboard_ = false;
  bool relative_ = false;
};

// The hook sets of one event source, for backends. A callback may create or
// destroy sets (the recorder's stop removes hooks from inside one): an event
// goes only to the sets that were there when it came and are still alive.
class HookSetList {
 public:
  void Add(HookSet* set) { sets_.push_back(set); }
  void Remove(HookSet* set) { std::erase(sets_, set); }
  const std::vector<HookSet*>& sets() const { return sets_; }

  // Delivers `event` to each live set through `give`, which calls
  // `deliver()` (a backend may wrap it, to catch what a callback throws).
  template <typename Give>
  void DeliverToLive(const HookEvent& event, Give give) const {
    const std::vector<HookSet*> at_arrival = sets_;
    for (HookSet* set : at_arrival) {
      if (std::find(sets_.begin(), sets_.end(), set) == sets_.end()) continue;
      give([&] { set->Deliver(event); });
    }
  }
  void DeliverToLive(const HookEvent& event) const {
    DeliverToLive(event, [](auto deliver) { deliver(); });
  }

 private:
  std::vector<HookSet*> sets_;
};

// Runs a task on the GUI thread, later, in the order given (wx CallAfter).
using Dispatcher = std::function<void(std::function<void()>)>;

class HookFacility {
 public:
  virtual ~HookFacility() = default;
  virtual std::unique_ptr<HookSet> NewHookSet() = 0;
  // Delivers, before it returns, every event that happened before the call,
  // and returns the event source's time of the call, on the clock of
  // HookEvent::time_ms. The recorder calls it at stop so that the stop
  // gesture is in hand, and to tell how long ago the last entry was made.
  virtual uint32_t Sync() = 0;

  // What the user should be told, once, about input these hooks cannot see
  // (and how to mend it); empty when they see it all.
  virtual std::string Notice() const { return {}; }
  // The pointing devices whose clicks the mouse's hooks miss in windows
  // they cannot see into (one that is also a keyboard, not owned on
  // Wayland), by name, as far as known: once the mouse has been hooked.
  // Any thread.
  virtual std::vector<std::string> PointersNotSeen() const { return {}; }

  // The facility of this platform; `dispatch` brings events to the GUI
  // thread. Throws std::runtime_error when the event source is unavailable.
  static std::unique_ptr<HookFacility> Create(Dispatcher dispatch);
};

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_HOOKS_H_
