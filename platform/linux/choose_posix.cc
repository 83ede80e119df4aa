// Which input backend this Linux session gets, and why: the one place that
// knows the backends by name. X11 and Wayland sessions share one build, so
// the choice is made at run time.
#include "platform/linux/choose_posix.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <stdexcept>

#include "platform/backend.h"
#include "platform/desktop.h"
#include "platform/evdev/evdev_hooks.h"
#include "platform/evdev/pointer_owner.h"
#include "platform/evdev/uinput_input.h"
#include "platform/evdev/xkb_keycodes.h"
#include "platform/hooks.h"
#include "platform/input.h"
#include "platform/linux/keysyms.h"
#include "platform/linux/split_hooks.h"
#include "platform/remote_desktop/mutter_remote_desktop.h"
#include "platform/wayland/wayland_input.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_input.h"

namespace quillimo {

namespace {

constexpr const char* kNames[] = {"x11", "wlroots", "uinput", "mutter"};

std::mutex forced_mutex;
std::string& Forced() {
  static std::string forced;
  return forced;
}

// The session's own choice, made once: asking the displays takes a
// connection each, and its note is said once (on standard error).
const BackendChoice& SessionChoice() {
  static const BackendChoice choice = [] {
    SessionProbes probes{[] { return !WaylandDesktopIdentity().empty(); },
                         [] { return !X11DesktopIdentity().empty(); }};
    BackendChoice made =
        ChooseBackends("", std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), probes);
    if (!made.note.empty()) std::cerr << made.note << std::endl;
    return made;
  }();
  return choice;
}

BackendChoice Choose(const std::string& forced) {
  if (forced.empty()) return SessionChoice();
  return ChooseBackends(forced, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
}

// `owner`: the pointer owner's injector, which turns the desktop's settings
// back itself (read anew for each recording).
std::unique_ptr<InputServices> Make(const std::string& name, bool owner) {
  if (name == "x11") return CreateX11Input();
  if (name == "wlroots") return CreateWlrootsInput();
  // The kernel's device knows nothing of the desktop: the compositor tells
  // where the outputs are and which keymap the seat types with.
  // A kernel without a compositor (the tests in a VM): the layout by hand.
  if (name == "uinput") {
    if (auto layout = UinputLayoutFromEnvironment()) return CreateUinputInput(*layout);
  }
  WaylandSession session;
  try {
    session = ReadWaylandSession();
  } catch (const std::runtime_error&) {
    // mutter needs no Wayland connection: its keys by US position then.
    if (name == "uinput") throw;
  }
  UinputKeymap keymap;
  keymap.text = session.keymap;
  keymap.keysyms = [](int vk) {
    const auto syms = KeysymsForVirtualKey(vk);
    return std::vector<uint32_t>(syms.begin(), syms.end());
  };
  if (name == "uinput") {
    const InjectorUndo undo =
        owner ? InjectorUndo{}
              : UndoOnInjector(ReadDesktopPointerSettings(),
                               {kUinputDeviceName, kUinputVendor, kUinputDeviceProduct});
    return CreateUinputInput(session.layout, keymap, undo);
  }
  // mutter places the pointer itself (its monitors, from its own D-Bus
  // API); the keys are the seat's, by evdev code as on the kernel's device.
  std::string layout_name;
  const std::array<uint16_t, 256> codes =
      keymap.text.empty() ? EvdevCodesByPosition()
                          : EvdevCodesForKeymap(keymap.text, keymap.keysyms, &layout_name);
  return CreateMutterRemoteDesktopInput(codes, layout_name);
}

std::string RefuseUnknown(const std::string& name) {
  if (!name.empty() && std::find(std::begin(kNames), std::end(kNames), name) == std::end(kNames)) {
    return "--backend " + name + ": not one of x11, wlroots, uinput, mutter";
  }
  return "";
}

// The first of `choice`'s backends that can be had; the reasons of each
// that could not when none can.
std::unique_ptr<InputServices> CreateChosen(const std::string& forced, const BackendChoice& choice,
                                            bool owner = false);

// XWayland's hooks alone, in a Wayland session whose devices cannot be read:
// what they miss is said once.
class NoticedHooks : public HookFacility {
 public:
  NoticedHooks(std::unique_ptr<HookFacility> inner, std::string notice)
      : inner_(std::move(inner)), notice_(std::move(notice)) {}
  std::unique_ptr<HookSet> NewHookSet() override { return inner_->NewHookSet(); }
  uint32_t Sync() override { return inner_->Sync(); }
  std::string Notice() const override { return notice_; }
  std::vector<std::string> PointersNotSeen() const override { return inner_->PointersNotSeen(); }

 private:
  std::unique_ptr<HookFacility> inner_;
  std::string notice_;
};

// By evdev code, the virtual-key code on the seat's keymap with Num Lock on
// and off; by place on a US keyboard where the compositor tells none.
EvdevKeyTables SeatKeyTables(const WaylandSession& session) {
  if (session.keymap.empty()) return {};
  auto table = [&session](bool num_lock) {
    return VirtualKeysForKeymap(session.keymap, [num_lock](const std::vector<uint32_t>& levels) {
      const std::vector<KeySym> syms(levels.begin(), levels.end());
      return VirtualKeyForKeysyms(syms, num_lock);
    });
  };
  try {
    return {table(true), table(false)};
  } catch (const std::runtime_error&) {
    return {};
  }
}

// The clicks of a Wayland session: the pointer owned while a recording
// hooks it, moved through the session's injector, so that every click's
// place is known; XWayland's clicks where no injector or layout can be had.
std::unique_ptr<HookFacility> SessionMouseHooks(const Dispatcher& dispatch,
                                                const WaylandSession& session,
                                                std::unique_ptr<HookFacility> x11) {
  if (session.layout.outputs.empty()) return x11;
  std::shared_ptr<InputServices> injector;
  try {
    // Not mutter's remote-desktop session unless it is forced: the owner
    // keeps its injector as long as the window lives, and GNOME shows a
    // screen-sharing indicator for as long as a session is open.
    const std::string forced = ForcedBackend();
    BackendChoice choice = Choose(forced);
    if (forced.empty()) std::erase(choice.names, std::string("mutter"));
    if (choice.names.empty()) throw std::runtime_error("no injector but mutter's");
    injector = CreateChosen(forced, choice, /*owner=*/true);
  } catch (const std::runtime_error& e) {
    return std::make_unique<NoticedHooks>(
        std::move(x11), std::string("clicks are recorded in XWayland windows only: ") + e.what());
  }
  // Where owning begins: XWayland knows the pointer while it is over one of
  // its windows (the record button's, when that starts a recording).
  const LayoutRect box = session.layout.Bounds();
  auto start = [box] {
    try {
      return CreateX11Input()->GetCursorPos();
    } catch (const std::runtime_error&) {
      return Point{box.x + box.width / 2, box.y + box.height / 2};
    }
  };
  auto current_layout = [] { return ReadWaylandSession().layout; };
  return CreatePointerOwner(dispatch, {injector, session.layout, current_layout, start,
                                       "/dev/input", nullptr, ReadDesktopPointerSettings});
}

}  // namespace

BackendChoice ChooseBackends(const std::string& forced, const char* display,
                             const char* wayland_display, const SessionProbes& probes) {
  auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  if (!forced.empty()) return {{forced}, "--backend " + forced};
  if (set(wayland_display)) {
    if (set(display) && !probes.wayland_answers() && probes.x11_answers()) {
      const std::string why = std::string("WAYLAND_DISPLAY \"") + wayland_display +
                              "\" does not answer and DISPLAY \"" + display + "\" does";
      return {{"x11"}, why, false, why + ": replaying through x11"};
    }
    return {{"wlroots", "uinput", "mutter"}, "WAYLAND_DISPLAY is set"};
  }
  if (set(display)) return {{"x11"}, "DISPLAY is set and WAYLAND_DISPLAY is not"};
  return {{"x11"}, "neither DISPLAY nor WAYLAND_DISPLAY is set", true};
}

std::vector<std::string> DesktopIdentities() {
  std::vector<std::string> identities;
  for (std::string identity : {X11DesktopIdentity(), WaylandDesktopIdentity()}) {
    if (!identity.empty()) identities.push_back(std::move(identity));
  }
  return identities;
}

std::string ForceBackend(const std::string& name) {
  if (std::string refused = RefuseUnknown(name); !refused.empty()) return refused;
  std::lock_guard lock(forced_mutex);
  Forced() = name;
  return "";
}

bool HeldInputOutlivesProcess(const std::string& name) {
  const BackendChoice choice = Choose(name);
  // Without a session there is nothing to hold.
  return choice.names == std::vector<std::string>{"x11"} && !choice.no_session;
}

std::string ForcedBackend() {
  std::lock_guard lock(forced_mutex);
  return Forced();
}

std::vector<std::string> BackendNames() { return {std::begin(kNames), std::end(kNames)}; }

std::vector<std::string> SessionBackends() { return SessionChoice().names; }

std::string BackendHelp() {
  return "  --backend B     inject through B: x11 (XTest), wlroots (the wlroots virtual\n"
         "                  pointer and keyboard: sway, Hyprland, labwc, river, Wayfire),\n"
         "                  uinput (a kernel device, for any compositor; needs write\n"
         "                  access to /dev/uinput) or mutter (GNOME's own remote-desktop\n"
         "                  service on the session bus; needs PipeWire running).\n"
         "                  Without it a Wayland session (WAYLAND_DISPLAY set) gets\n"
         "                  wlroots where the compositor offers it, else uinput, else\n"
         "                  mutter; any other session, or one whose\n"
         "                  WAYLAND_DISPLAY does not answer while DISPLAY does, gets\n"
         "                  x11. Also for the window (quillimo --backend B): its runs\n"
         "                  use B for that start alone; the options menu's is kept.\n";
}

std::unique_ptr<HookFacility> HookFacility::Create(Dispatcher dispatch) {
  std::unique_ptr<HookFacility> x11 = CreateX11Hooks(dispatch);
  // An X11 session (a WAYLAND_DISPLAY that does not answer is none): X11
  // shows every window's input.
  if (SessionChoice().names == std::vector<std::string>{"x11"} || ForcedBackend() == "x11") {
    return x11;
  }
  // A Wayland session: XWayland shows only its own windows' input. The
  // kernel's devices show every window's keys and, owned while recorded,
  // every click where it happened.
  WaylandSession session;
  try {
    session = ReadWaylandSession();
  } catch (const std::runtime_error&) {
    // Keys by place on a US keyboard, and XWayland's clicks.
  }
  std::unique_ptr<HookFacility> keys;
  try {
    keys = CreateEvdevHooks(dispatch, SeatKeyTables(session));
  } catch (const std::runtime_error& e) {
    return std::make_unique<NoticedHooks>(
        std::move(x11), std::string("keys typed in Wayland windows are not seen: ") + e.what());
  }
  return SplitHooks(std::move(keys), SessionMouseHooks(dispatch, session, std::move(x11)));
}

std::unique_ptr<InputServices> InputServices::Create() { return CreateBackend(ForcedBackend()); }

std::unique_ptr<InputServices> CreateBackend(const std::string& forced) {
  if (std::string refused = RefuseUnknown(forced); !refused.empty()) {
    throw std::runtime_error(refused);
  }
  return CreateChosen(forced, Choose(forced));
}

namespace {

std::unique_ptr<InputServices> CreateChosen(const std::string& forced, const BackendChoice& choice,
                                            bool owner) {
  if (choice.names.size() == 1) {
    try {
      return Make(choice.names[0], owner);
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
      return Make(name, owner);
    } catch (const std::runtime_error& e) {
      reasons += (reasons.empty() ? "" : "; ") + name + ": " + e.what();
    }
  }
  throw std::runtime_error("no input backend for this Wayland session (" + choice.why +
                           "): " + reasons);
}

}  // namespace

}  // namespace quillimo
