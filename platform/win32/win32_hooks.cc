// The hook facility on Windows: WH_MOUSE_LL and WH_KEYBOARD_LL, installed
// on the GUI thread, whose message loop runs them. The hook procedures call
// the sets' callbacks directly -- they already run on the GUI thread -- so
// nothing is queued, the dispatcher goes unused and Sync() only tells the
// time: Windows calls the hooks before the input reaches any window, so by the
// time a handler sees a click, the hooks have seen it too.
//
// Windows drops a low-level hook silently when one call takes longer than
// LowLevelHooksTimeout (at most 1 s on Windows 10 and later), so callbacks
// must return quickly; the recorder's and the hotkeys' do.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/hooks.h"
#include "platform/win32/win32_hook_events.h"

namespace quillimo {
namespace {

class Win32HookSet;

// The hook procedures are plain functions, so what they deliver to is
// process-wide. GUI thread only.
struct Hooks {
  HookSetList sets;
  HHOOK mouse = nullptr;
  HHOOK keyboard = nullptr;
};

Hooks& hooks() {
  static Hooks instance;
  return instance;
}

void DeliverToSets(const HookEvent& event);

LRESULT CALLBACK MouseProc(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION) {
    const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
    if (auto event = MouseHookEvent(static_cast<uint32_t>(wparam), info->mouseData, info->flags,
                                    info->time)) {
      DeliverToSets(*event);
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK KeyboardProc(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION) {
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
    if (auto event =
            KeyHookEvent(static_cast<uint32_t>(wparam), info->vkCode, info->flags, info->time)) {
      DeliverToSets(*event);
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Installs or removes one low-level hook so that it is there exactly while
// some set wants it.
void Update(HHOOK* hook, int id, HOOKPROC proc, bool wanted, const char* device) {
  if (wanted && *hook == nullptr) {
    *hook = SetWindowsHookExW(id, proc, GetModuleHandleW(nullptr), 0);
    if (*hook == nullptr) {
      throw std::runtime_error(std::string("hooks: cannot install the low-level ") + device +
                               " hook (error " + std::to_string(GetLastError()) + ")");
    }
  } else if (!wanted && *hook != nullptr) {
    UnhookWindowsHookEx(*hook);
    *hook = nullptr;
  }
}

class Win32HookSet : public HookSet {
 public:
  Win32HookSet() { hooks().sets.Add(this); }
  ~Win32HookSet() override {
    hooks().sets.Remove(this);
    ForgetDevices();
    UpdateHooks();
  }

 private:
  void DevicesChanged() override { UpdateHooks(); }

  static void UpdateHooks() {
    bool mouse = false, keyboard = false;
    for (const HookSet* set : hooks().sets.sets()) {
      mouse = mouse || set->mouse_hooked();
      keyboard = keyboard || set->keyboard_hooked();
    }
    Update(&hooks().mouse, WH_MOUSE_LL, MouseProc, mouse, "mouse");
    Update(&hooks().keyboard, WH_KEYBOARD_LL, KeyboardProc, keyboard, "keyboard");
  }
};

void DeliverToSets(const HookEvent& event) {
  hooks().sets.DeliverToLive(event, [&](auto deliver) {
    // An exception must not unwind through Windows' frames.
    try {
      deliver();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "hooks: a callback failed on \"%s\": %s\n", event.message_name.c_str(),
                   e.what());
    } catch (...) {
      std::fprintf(stderr, "hooks: a callback failed on \"%s\"\n", event.message_name.c_str());
    }
  });
}

class Win32HookFacility : public HookFacility {
 public:
  std::unique_ptr<HookSet> NewHookSet() override { return std::make_unique<Win32HookSet>(); }
  // The hooks run on this thread before the message they see is dispatched:
  // every earlier event is in hand already. Hook times are tick counts.
  uint32_t Sync() override { return GetTickCount(); }
};

}  // namespace

std::unique_ptr<HookFacility> HookFacility::Create(Dispatcher) {
  return std::make_unique<Win32HookFacility>();
}

}  // namespace quillimo
