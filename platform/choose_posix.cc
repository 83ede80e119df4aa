// Which input backend this Linux session gets, and why: the one place that
// knows the backends by name. X11 and Wayland sessions share one build, so
// the choice is made at run time.
#include "platform/choose_posix.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "platform/backend.h"
#include "platform/evdev/uinput_input.h"
#include "platform/input.h"
#include "platform/keysyms.h"
#include "platform/wayland/wayland_input.h"
#include "platform/x11/x11_input.h"

namespace quillimo {

namespace {

constexpr const char* kNames[] = {"x11", "wlroots", "uinput"};

std::mutex forced_mutex;
std::string& Forced() {
  static std::string forced;
  return forced;
}

std::unique_ptr<InputServices> Make(const std::string& name) {
  if (name == "x11") return CreateX11Input();
  if (name == "wlroots") return CreateWlrootsInput();
  // The kernel's device knows nothing of the desktop: the compositor tells
  // where the outputs are and which keymap the seat types with.
  // A kernel without a compositor (the tests in a VM): the layout by hand.
  if (auto layout = UinputLayoutFromEnvironment()) return CreateUinputInput(*layout);
  const WaylandSession session = ReadWaylandSession();
  UinputKeymap keymap;
  keymap.text = session.keymap;
  keymap.keysyms = [](int vk) {
    const auto syms = KeysymsForVirtualKey(vk);
    return std::vector<uint32_t>(syms.begin(), syms.end());
  };
  return CreateUinputInput(session.layout, keymap);
}

std::string RefuseUnknown(const std::string& name) {
  if (!name.empty() && std::find(std::begin(kNames), std::end(kNames), name) == std::end(kNames)) {
    return "--backend " + name + ": not one of x11, wlroots, uinput";
  }
  return "";
}

}  // namespace

BackendChoice ChooseBackends(const std::string& forced, const char* display,
                             const char* wayland_display) {
  auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  if (!forced.empty()) return {{forced}, "--backend " + forced};
  if (set(wayland_display)) return {{"wlroots", "uinput"}, "WAYLAND_DISPLAY is set"};
  if (set(display)) return {{"x11"}, "DISPLAY is set and WAYLAND_DISPLAY is not"};
  return {{"x11"}, "neither DISPLAY nor WAYLAND_DISPLAY is set", true};
}

std::string ForceBackend(const std::string& name) {
  if (std::string refused = RefuseUnknown(name); !refused.empty()) return refused;
  std::lock_guard lock(forced_mutex);
  Forced() = name;
  return "";
}

std::string ForcedBackend() {
  std::lock_guard lock(forced_mutex);
  return Forced();
}

std::vector<std::string> BackendNames() { return {std::begin(kNames), std::end(kNames)}; }

std::string BackendHelp() {
  return "  --backend B     inject through B: x11 (XTest), wlroots (the wlroots virtual\n"
         "                  pointer and keyboard: sway, Hyprland, labwc, river, Wayfire)\n"
         "                  or uinput (a kernel device, for any compositor; needs write\n"
         "                  access to /dev/uinput). Without it a Wayland session\n"
         "                  (WAYLAND_DISPLAY set) gets wlroots where the compositor\n"
         "                  offers it, else uinput; any other session gets x11. Also\n"
         "                  for the window (quillimo --backend B): its replays use B.\n";
}

std::unique_ptr<InputServices> InputServices::Create() { return CreateBackend(ForcedBackend()); }

std::unique_ptr<InputServices> CreateBackend(const std::string& forced) {
  if (std::string refused = RefuseUnknown(forced); !refused.empty()) {
    throw std::runtime_error(refused);
  }
  const BackendChoice choice =
      ChooseBackends(forced, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
  if (choice.names.size() == 1) {
    try {
      return Make(choice.names[0]);
    } catch (const std::runtime_error& e) {
      if (!forced.empty()) throw std::runtime_error(choice.why + ": " + e.what());
      if (choice.no_session) {
        throw std::runtime_error(std::string(e.what()) +
                                 ", nor is WAYLAND_DISPLAY set: no desktop session to replay into");
      }
      throw;
    }
  }
  std::string reasons;
  for (const std::string& name : choice.names) {
    try {
      return Make(name);
    } catch (const std::runtime_error& e) {
      reasons += (reasons.empty() ? "" : "; ") + name + ": " + e.what();
    }
  }
  throw std::runtime_error("no input backend for this Wayland session (" + choice.why +
                           "): " + reasons);
}

}  // namespace quillimo
