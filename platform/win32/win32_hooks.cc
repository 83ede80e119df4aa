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
//
// The mouse's relative motion comes from raw input (WM_INPUT), which the
// low-level hook does not carry: the hook sees the cursor's place after
// acceleration and stops at a screen's edge. While a set wants it, a
// message-only window of this thread takes the mouse's raw input
// (RIDEV_INPUTSINK: also while another program is in front). Those reports
// are posted messages, which may wait behind others: Sync() takes in the
// ones that are there.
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
  HWND raw_window = nullptr;  // there while the mouse's raw input is ours
};

Hooks& SharedHooks() {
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
    if (auto event = KeyHookEvent(static_cast<uint32_t>(wparam), info->vkCode, info->scanCode,
                                  info->flags, info->time)) {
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

LRESULT CALLBACK RawInputProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INPUT) {
    RAWINPUT raw;
    UINT size = sizeof raw;
    if (GetRawInputData(reinterpret_cast<HRAWINPUT>(lparam), RID_INPUT, &raw, &size,
                        sizeof(RAWINPUTHEADER)) != static_cast<UINT>(-1) &&
        raw.header.dwType == RIM_TYPEMOUSE) {
      if (auto event = RawMouseHookEvent(raw.data.mouse.usFlags, raw.data.mouse.lLastX,
                                         raw.data.mouse.lLastY, raw.header.hDevice != nullptr,
                                         static_cast<uint32_t>(GetMessageTime()))) {
        DeliverToSets(*event);
      }
    }
    // DefWindowProc frees what the system keeps for a foreground report.
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

constexpr wchar_t kRawInputClass[] = L"quillimo-raw-input";

// Takes the mouse's raw input to a window of ours exactly while some set
// wants the relative motion. The registration is the process's: one target
// per device type.
void UpdateRawInput(bool wanted) {
  Hooks& h = SharedHooks();
  if (wanted && h.raw_window == nullptr) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = RawInputProc;
    window_class.hInstance = instance;
    window_class.lpszClassName = kRawInputClass;
    RegisterClassW(&window_class);  // fails harmlessly when registered before
    HWND window = CreateWindowExW(0, kRawInputClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  instance, nullptr);
    if (window == nullptr) {
      throw std::runtime_error("hooks: cannot make the raw input window (error " +
                               std::to_string(GetLastError()) + ")");
    }
    const RAWINPUTDEVICE mouse{0x01, 0x02, RIDEV_INPUTSINK, window};  // generic desktop, mouse
    if (!RegisterRawInputDevices(&mouse, 1, sizeof mouse)) {
      const DWORD error = GetLastError();
      DestroyWindow(window);
      throw std::runtime_error("hooks: cannot take the mouse's raw input (error " +
                               std::to_string(error) + ")");
    }
    h.raw_window = window;
  } else if (!wanted && h.raw_window != nullptr) {
    const RAWINPUTDEVICE mouse{0x01, 0x02, RIDEV_REMOVE, nullptr};
    RegisterRawInputDevices(&mouse, 1, sizeof mouse);
    DestroyWindow(h.raw_window);
    h.raw_window = nullptr;
  }
}

class Win32HookSet : public HookSet {
 public:
  Win32HookSet() { SharedHooks().sets.Add(this); }
  ~Win32HookSet() override {
    SharedHooks().sets.Remove(this);
    ForgetDevices();
    UpdateHooks();
  }

 private:
  void DevicesChanged() override { UpdateHooks(); }

  static void UpdateHooks() {
    bool mouse = false, keyboard = false, relative = false;
    for (const HookSet* set : SharedHooks().sets.sets()) {
      mouse = mouse || set->mouse_hooked();
      keyboard = keyboard || set->keyboard_hooked();
      relative = relative || (set->mouse_hooked() && set->wants_relative());
    }
    Update(&SharedHooks().mouse, WH_MOUSE_LL, MouseProc, mouse, "mouse");
    Update(&SharedHooks().keyboard, WH_KEYBOARD_LL, KeyboardProc, keyboard, "keyboard");
    UpdateRawInput(relative);
  }
};

void DeliverToSets(const HookEvent& event) {
  SharedHooks().sets.DeliverToLive(event, [&](auto deliver) {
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
  // every earlier event is in hand already, but for raw input still queued.
  // Hook times are tick counts.
  uint32_t Sync() override {
    const uint32_t now = GetTickCount();
    MSG message;
    while (SharedHooks().raw_window != nullptr &&
           PeekMessageW(&message, SharedHooks().raw_window, WM_INPUT, WM_INPUT, PM_REMOVE)) {
      DispatchMessageW(&message);
    }
    return now;
  }
};

}  // namespace

std::unique_ptr<HookFacility> HookFacility::Create(Dispatcher) {
  return std::make_unique<Win32HookFacility>();
}

}  // namespace quillimo
