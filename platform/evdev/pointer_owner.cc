#include "platform/evdev/pointer_owner.h"

#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <libinput.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/evdev/grab_watchdog.h"
#include "platform/evdev/pointer_settings.h"
#include "platform/evdev/uinput_input.h"
#include "platform/linux/hook_queue.h"
#include "platform/linux/reader_core.h"
#include "platform/stop_hooks.h"

namespace quillimo {
namespace {

// The GUI thread waits that long at most for owning to begin or end.
constexpr auto kOwnTimeout = std::chrono::seconds(2);
// A GUI thread that has not taken the owned mouse's events for that long is
// stuck: the mouse goes back to the desktop rather than stay dead with it.
// The watchdog gives it back after as long without the reader (the process
// stopped).
constexpr auto kStuckLimit = std::chrono::seconds(5);

// QUILLIMO_POINTER_TRACE=1: what owning takes and does, on standard error.
bool Tracing() {
  static const bool on = [] {
    const char* v = std::getenv("QUILLIMO_POINTER_TRACE");
    return v != nullptr && *v == '1';
  }();
  return on;
}

// Hands the owner's watchdog a copy of a grabbed device's file.
void WatchGrab(void* core, int fd);

int OpenRestricted(const char* path, int flags, void* core) {
  const int fd = open(path, flags | O_CLOEXEC);
  if (fd < 0) return -errno;
  // Ours alone from now on: the compositor sees the cursor move only as
  // this moves it. Another grab (a debugger's) leaves the device shared.
  if (ioctl(fd, EVIOCGRAB, 1) < 0) {
    if (Tracing())
      std::cerr << "pointer: cannot grab " << path << ": " << std::strerror(errno) << '\n';
  } else {
    WatchGrab(core, fd);
  }
  return fd;
}

void CloseRestricted(int fd, void*) {
  ioctl(fd, EVIOCGRAB, 0);
  close(fd);
}

constexpr libinput_interface kInterface = {OpenRestricted, CloseRestricted};

// What a device node is to the owner.
struct NodeKind {
  bool own = false;
  // A pointing device with letter keys (a keyboard with a touchpad, a
  // wireless combo's one receiver node, a KVM's, a virtual device): not
  // taken, so that typing goes on reaching the desktop.
  bool keyboard_pointer = false;
  std::string name;
};

// Whether a device is a pointing device to take: buttons or motion, no
// letter keys, and not one of ours.
NodeKind KindOf(const std::string& path) {
  NodeKind kind;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kind;
  libevdev* dev = nullptr;
  if (libevdev_new_from_fd(fd, &dev) == 0) {
    const char* name = libevdev_get_name(dev);
    kind.name = name != nullptr ? name : "";
    const bool pointer = libevdev_has_event_code(dev, EV_KEY, BTN_LEFT) ||
                         libevdev_has_event_code(dev, EV_REL, REL_X) ||
                         (libevdev_has_event_code(dev, EV_KEY, BTN_TOUCH) &&
                          libevdev_has_event_code(dev, EV_ABS, ABS_X));
    const bool letters = libevdev_has_event_code(dev, EV_KEY, KEY_A);
    const bool ours = IsUinputDeviceName(name);
    kind.own = pointer && !letters && !ours;
    kind.keyboard_pointer = pointer && letters && !ours;
    libevdev_free(dev);
  }
  close(fd);
  return kind;
}

// A device's configuration through libinput's own calls.
class LibinputConfig : public PointerConfigTarget {
 public:
  explicit LibinputConfig(libinput_device* device) : d_(device) {}
  bool SetSpeed(double speed) override {
    return Ok(libinput_device_config_accel_set_speed(d_, speed));
  }
  bool SetAccelProfile(AccelProfile profile) override {
    return Ok(libinput_device_config_accel_set_profile(
        d_, profile == AccelProfile::kFlat ? LIBINPUT_CONFIG_ACCEL_PROFILE_FLAT
                                           : LIBINPUT_CONFIG_ACCEL_PROFILE_ADAPTIVE));
  }
  bool SetNaturalScroll(bool on) override {
    return Ok(libinput_device_config_scroll_set_natural_scroll_enabled(d_, on));
  }
  bool SetLeftHanded(bool on) override {
    return Ok(libinput_device_config_left_handed_set(d_, on));
  }
  bool SetMiddleEmulation(bool on) override {
    return Ok(libinput_device_config_middle_emulation_set_enabled(
        d_,
        on ? LIBINPUT_CONFIG_MIDDLE_EMULATION_ENABLED : LIBINPUT_CONFIG_MIDDLE_EMULATION_DISABLED));
  }
  bool SetTap(bool on) override {
    return Ok(libinput_device_config_tap_set_enabled(
        d_, on ? LIBINPUT_CONFIG_TAP_ENABLED : LIBINPUT_CONFIG_TAP_DISABLED));
  }
  bool SetTapDrag(bool on) override {
    return Ok(libinput_device_config_tap_set_drag_enabled(
        d_, on ? LIBINPUT_CONFIG_DRAG_ENABLED : LIBINPUT_CONFIG_DRAG_DISABLED));
  }
  bool SetTapDragLock(bool on) override {
    return Ok(libinput_device_config_tap_set_drag_lock_enabled(
        d_, on ? LIBINPUT_CONFIG_DRAG_LOCK_ENABLED : LIBINPUT_CONFIG_DRAG_LOCK_DISABLED));
  }
  bool SetTapButtonMap(TapButtonMap map) override {
    return Ok(libinput_device_config_tap_set_button_map(d_, map == TapButtonMap::kLeftRightMiddle
                                                                ? LIBINPUT_CONFIG_TAP_MAP_LRM
                                                                : LIBINPUT_CONFIG_TAP_MAP_LMR));
  }
  bool SetScrollMethod(ScrollMethod method) override {
    libinput_config_scroll_method m = LIBINPUT_CONFIG_SCROLL_NO_SCROLL;
    if (method == ScrollMethod::kTwoFinger) m = LIBINPUT_CONFIG_SCROLL_2FG;
    if (method == ScrollMethod::kEdge) m = LIBINPUT_CONFIG_SCROLL_EDGE;
    if (method == ScrollMethod::kOnButtonDown) m = LIBINPUT_CONFIG_SCROLL_ON_BUTTON_DOWN;
    return Ok(libinput_device_config_scroll_set_method(d_, m));
  }
  bool SetScrollButton(uint32_t button) override {
    return Ok(libinput_device_config_scroll_set_button(d_, button));
  }
  bool SetClickMethod(ClickMethod method) override {
    libinput_config_click_method m = LIBINPUT_CONFIG_CLICK_METHOD_NONE;
    if (method == ClickMethod::kButtonAreas) m = LIBINPUT_CONFIG_CLICK_METHOD_BUTTON_AREAS;
    if (method == ClickMethod::kClickFinger) m = LIBINPUT_CONFIG_CLICK_METHOD_CLICKFINGER;
    return Ok(libinput_device_config_click_set_method(d_, m));
  }
  bool SetDisableWhileTyping(bool on) override {
    return Ok(libinput_device_config_dwt_set_enabled(
        d_, on ? LIBINPUT_CONFIG_DWT_ENABLED : LIBINPUT_CONFIG_DWT_DISABLED));
  }

 private:
  static bool Ok(libinput_config_status status) { return status == LIBINPUT_CONFIG_STATUS_SUCCESS; }
  libinput_device* d_;
};

// A button's code as the hook names it and as mouse_event presses it.
struct Button {
  uint32_t code;
  const char* down;
  const char* up;
  uint32_t down_flag;
  uint32_t up_flag;
  uint32_t data;
};
constexpr Button kButtons[] = {
    {BTN_LEFT, kMouseLeftDown, kMouseLeftUp, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 0},
    {BTN_RIGHT, kMouseRightDown, kMouseRightUp, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, 0},
    {BTN_MIDDLE, kMouseMiddleDown, kMouseMiddleUp, MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, 0},
    {BTN_SIDE, kMouseX1Down, kMouseX1Up, MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, XBUTTON1},
    {BTN_EXTRA, kMouseX2Down, kMouseX2Up, MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, XBUTTON2},
    {BTN_BACK, kMouseX1Down, kMouseX1Up, MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, XBUTTON1},
    {BTN_FORWARD, kMouseX2Down, kMouseX2Up, MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, XBUTTON2},
};

class PointerCore : public ReaderCore {
 public:
  PointerCore(Dispatcher dispatch, PointerOwnerConfig config);
  ~PointerCore() override { Stop(); }

  void Start() {
    ReaderCore::Start();
    std::weak_ptr<PointerCore> weak = std::static_pointer_cast<PointerCore>(shared_from_this());
    stop_hook_ = std::make_unique<StopHook>(
        [weak] {
          if (auto core = weak.lock()) core->Suspend(true);
        },
        [weak] {
          if (auto core = weak.lock()) core->Suspend(false);
        });
  }
  void Stop() {
    // Waits for a stop's call under way: none comes after.
    stop_hook_.reset();
    ReaderCore::Stop();
  }
  // Any thread: lets go of the pointer while the process is stopped, and
  // takes it again after (if it is still wanted then).
  void Suspend(bool suspend);
  // The reader, while owning.
  void Watch(int fd) {
    if (watchdog_) watchdog_->Watch(fd);
  }

  // GUI thread only.
  // Owns the pointer while a set has the mouse hooked; returns once owning
  // has begun (or failed) or ended.
  void UpdateSelection() override;
  uint32_t Sync();
  // Any thread.
  std::vector<std::string> PointersNotOwned() {
    std::lock_guard lock(mutex());
    return {not_owned_.begin(), not_owned_.end()};
  }

 private:
  // While owned, a look at the GUI thread every second, and a beat.
  int BeforeWait(std::vector<pollfd>* fds) override;
  int Poll(pollfd* fds, nfds_t count, int timeout) override { return poll_(fds, count, timeout); }
  void Readable(std::span<const pollfd> fds, bool woken) override;
  void TakeRequests() override {
    taken_want_ = want_own_;
    taken_suspended_ = suspended_;
  }
  // Owns or lets go as asked.
  void Woken(std::span<const pollfd> fds) override;
  // However the reader ends, the mouse goes back to the desktop.
  void ReaderEnding(bool stop) override;
  void Stopped() override {
    Release();
    batch_.clear();
  }
  void Own();
  // Lets go of the devices, and of what they pressed through the injector
  // (their releases queued for the sets in the batch).
  void Release();
  // Whether the watchdog has given the mouse back (the process did not run
  // for its limit): then released, not owned again until unhooked.
  bool WatchdogGaveBack();
  void ReadEvents();
  // Takes the device node `name` of the folder if it is a pointer to own.
  void AddDevice(const std::string& name);
  // Takes the pointers plugged in since the last look.
  void ReadPlugged();
  void Handle(libinput_event* event);
  HookEvent& Emit(const char* message, uint32_t time_ms, int wheel_delta = 0);
  // The cursor follows at once for a button or the wheel and at the end of
  // each read; motion in between is one move (a fast mouse reports 8000
  // times a second, the screen shows far fewer), paced by the last
  // motion's time `usec` (0: none, the start).
  void MoveTo(double x, double y, uint64_t usec = 0) {
    cursor_.MoveTo(x, y);
    cursor_moved_ = true;
    cursor_usec_ = usec;
  }
  void MoveBy(double dx, double dy, uint64_t usec) {
    cursor_.MoveBy(dx, dy);
    cursor_moved_ = true;
    cursor_usec_ = usec;
  }
  void ShowCursor();
  // A press or release of `b` through the injector.
  void Inject(const Button& b, bool down);
  // Waits until the event of the mouse's time `usec` may go on to the
  // injector (InjectionPacer).
  void Pace(uint64_t usec);

  PointerOwnerConfig config_;

  // The reader's.
  libinput* li_ = nullptr;
  int inotify_ = -1;
  std::set<std::string> owned_;  // the nodes' names, "event5"
  std::map<std::string, int> losses_;
  std::vector<std::string> lost_;  // to take again after this read
  // Let go because the GUI thread was stuck or the process stopped: not
  // owned again until the mouse is unhooked.
  bool gave_up_ = false;
  std::unique_ptr<GrabWatchdog> watchdog_;
  DesktopPointerSettings desktop_;
  InjectorUndo undo_;  // what the desktop does to the injector's device
  // The buttons (bits by kButtons' index) pressed through the injector.
  uint32_t pressed_ = 0;
  std::function<int(pollfd*, nfds_t, int)> poll_;
  std::shared_ptr<InputServices> injector_;
  OwnedCursor cursor_;
  bool cursor_moved_ = false;
  uint64_t cursor_usec_ = 0;
  RelativeCounts relative_;
  InjectionPacer pacer_;
  std::vector<HookEvent> batch_;
  // Whether a set that has the mouse hooked wants its relative motion too.
  std::atomic<bool> want_relative_{false};
  // What the last wake took of want_own_ and suspended_.
  bool taken_want_ = false;
  bool taken_suspended_ = false;

  // Guarded by mutex().
  bool want_own_ = false;
  bool suspended_ = false;
  std::set<std::string> not_owned_;

  // GUI thread only.
  bool owning_wanted_ = false;
  std::unique_ptr<StopHook> stop_hook_;
};

void WatchGrab(void* core, int fd) { static_cast<PointerCore*>(core)->Watch(fd); }

PointerCore::PointerCore(Dispatcher dispatch, PointerOwnerConfig config)
    : ReaderCore(std::move(dispatch)),
      config_(std::move(config)),
      poll_(config_.poll
                ? config_.poll
                : [](pollfd* fds, nfds_t n, int timeout) { return ::poll(fds, n, timeout); }),
      injector_(config_.injector),
      cursor_(config_.layout) {
  OpenWake();
}

void PointerCore::UpdateSelection() {
  bool want = false, relative = false;
  for (const HookSet* set : sets().sets()) {
    want = want || set->mouse_hooked();
    relative = relative || (set->mouse_hooked() && set->wants_relative());
  }
  want_relative_ = relative;
  if (want == owning_wanted_) return;
  owning_wanted_ = want;
  std::unique_lock lock(mutex());
  if (stopped()) return;
  want_own_ = want;
  AskAndWait(lock, kOwnTimeout);
}

void PointerCore::Suspend(bool suspend) {
  std::unique_lock lock(mutex());
  if (stopped() || reader_done() || suspended_ == suspend) return;
  suspended_ = suspend;
  AskAndWait(lock, kOwnTimeout);
}

uint32_t PointerCore::Sync() {
  std::unique_lock lock(mutex());
  if (!stopped()) AskAndWait(lock, std::chrono::seconds(1));
  lock.unlock();
  const uint32_t now = MonotonicMs();
  Drain();
  return now;
}

void PointerCore::Own() {
  if (li_ != nullptr || !injector_) return;
  // Where the cursor is, before anything is taken: from the grab on, the
  // devices' events wait in the kernel until this reads them.
  if (config_.current_layout) {
    try {
      OutputLayout now = config_.current_layout();
      if (!now.outputs.empty()) config_.layout = std::move(now);
    } catch (const std::runtime_error& e) {
      std::cerr << "hooks: the outputs' layout cannot be read, the last one known is used: "
                << e.what() << '\n';
    }
    cursor_ = OwnedCursor(config_.layout);
  }
  const Point start = config_.start ? config_.layout.Clamp(config_.start()) : Point{};
  MoveTo(start.x, start.y);
  relative_ = RelativeCounts();
  pacer_ = InjectionPacer();
  ShowCursor();
  if (Tracing()) std::cerr << "pointer: owning from " << start.x << ',' << start.y << '\n';
  // Read at each owning: they may have changed since the last one.
  desktop_ = config_.settings ? config_.settings() : DesktopPointerSettings{};
  undo_ = UndoOnInjector(desktop_, {kUinputDeviceName, kUinputVendor, kUinputDeviceProduct});
  if (Tracing() && (undo_.swap_buttons || undo_.reverse_wheel)) {
    std::cerr << "pointer: the desktop sets the injector's device up too:"
              << (undo_.swap_buttons ? " its buttons swapped back" : "")
              << (undo_.reverse_wheel ? " its wheel reversed back" : "") << '\n';
  }
  // Before any device is taken: each is handed to it as it is grabbed.
  watchdog_ = GrabWatchdog::Start(kStuckLimit);
  li_ = libinput_path_create_context(&kInterface, this);
  if (Tracing()) {
    libinput_log_set_priority(li_, LIBINPUT_LOG_PRIORITY_INFO);
    libinput_log_set_handler(
        li_, [](libinput*, libinput_log_priority, const char* format, va_list args) {
          char text[512];
          std::vsnprintf(text, sizeof text, format, args);
          std::cerr << "pointer: libinput: " << text;
        });
  }
  // Watched before the listing: a mouse plugged in meanwhile is taken too.
  inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotify_ >= 0) inotify_add_watch(inotify_, config_.folder.c_str(), IN_CREATE | IN_ATTRIB);
  if (DIR* dir = opendir(config_.folder.c_str())) {
    while (dirent* entry = readdir(dir)) AddDevice(entry->d_name);
    closedir(dir);
  }
}

void PointerCore::AddDevice(const std::string& name) {
  if (name.rfind("event", 0) != 0 || owned_.count(name) > 0) return;
  const std::string path = config_.folder + "/" + name;
  const NodeKind kind = KindOf(path);
  if (kind.keyboard_pointer) {
    std::lock_guard lock(mutex());
    not_owned_.insert(kind.name);
  }
  if (!kind.own) return;
  libinput_device* device = libinput_path_add_device(li_, path.c_str());
  if (Tracing()) std::cerr << "pointer: " << (device ? "owns " : "cannot add ") << path << '\n';
  if (device == nullptr) return;
  owned_.insert(name);
  const PointerDevice which{libinput_device_get_name(device), libinput_device_get_id_vendor(device),
                            libinput_device_get_id_product(device),
                            // As mutter tells a touchpad.
                            libinput_device_config_tap_get_finger_count(device) > 0};
  // The desktop's settings for it, so that it moves as it does outside a
  // recording. Where they cannot be read: tapping on a touchpad, and no
  // middle click from left and right together, as desktops set them up.
  const PointerSettings settings =
      desktop_.of ? desktop_.of(which) : PointerSettings{.middle_emulation = false, .tap = true};
  LibinputConfig target(device);
  const std::string refused = ApplyPointerSettings(settings, target);
  if (Tracing()) {
    std::cerr << "pointer: " << which.name << " with "
              << (desktop_.of ? desktop_.desktop + "'s settings" : "no desktop's settings")
              << (refused.empty() ? "" : "; it has no " + refused) << '\n';
  }
}

void PointerCore::ReadPlugged() {
  if (inotify_ < 0) return;
  alignas(inotify_event) char buffer[4096];
  ssize_t n;
  while ((n = read(inotify_, buffer, sizeof buffer)) > 0) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      if (event->len > 0) AddDevice(event->name);
      p += sizeof(inotify_event) + event->len;
    }
  }
}

void PointerCore::Release() {
  // The desktop sees the devices' own releases from now on, never the
  // injector's: what it holds goes up now.
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    if ((pressed_ & (1u << i)) == 0) continue;
    const Button& b = kButtons[i];
    Inject(b, false);
    Emit(b.up, MonotonicMs());
  }
  pressed_ = 0;
  if (li_ != nullptr) {
    if (Tracing()) std::cerr << "pointer: released\n";
    // Closes every device, and with it the grabs.
    libinput_unref(li_);
    li_ = nullptr;
  }
  // After the grabs: its copies of the files close with it.
  watchdog_.reset();
  if (inotify_ >= 0) close(inotify_);
  inotify_ = -1;
  owned_.clear();
  losses_.clear();
  lost_.clear();
}

void PointerCore::Inject(const Button& b, bool down) {
  if (!injector_) return;
  // The desktop's swap on the injector's device makes it `b` again.
  const uint32_t code = undo_.Button(b.code);
  for (const Button& sent : kButtons) {
    if (sent.code != code) continue;
    injector_->mouse_event(down ? sent.down_flag : sent.up_flag, 0, 0, sent.data, 0);
    return;
  }
}

void PointerCore::ShowCursor() {
  if (!cursor_moved_) return;
  cursor_moved_ = false;
  // Paced as a button is: a move and a press after it keep their gap.
  if (cursor_usec_ != 0) Pace(cursor_usec_);
  const Point p = cursor_.pixel();
  if (injector_) injector_->SetCursorPos(p.x, p.y);
}

void PointerCore::Pace(uint64_t usec) {
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  const int64_t wait = pacer_.WaitBefore(usec, static_cast<uint64_t>(now.count()));
  if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
}

HookEvent& PointerCore::Emit(const char* message, uint32_t time_ms, int wheel_delta) {
  if (Tracing()) {
    const Point p = cursor_.pixel();
    std::cerr << "pointer: " << message << ' ' << p.x << ',' << p.y << '\n';
  }
  HookEvent event;
  event.message_name = message;
  event.time_ms = time_ms;
  event.wheel_delta = wheel_delta;
  event.has_position = true;
  const Point p = cursor_.pixel();
  event.x = p.x;
  event.y = p.y;
  batch_.push_back(std::move(event));
  return batch_.back();
}

void PointerCore::Handle(libinput_event* event) {
  const libinput_event_type type = libinput_event_get_type(event);
  if (type == LIBINPUT_EVENT_DEVICE_REMOVED) {
    const std::string name = libinput_device_get_sysname(libinput_event_get_device(event));
    owned_.erase(name);
    // Unplugged, it is taken again if it comes back. One that is still
    // there was lost another way (its file revoked): taken again, a few
    // times at most.
    if (++losses_[name] <= 3) lost_.push_back(name);
    if (Tracing()) std::cerr << "pointer: lost " << name << '\n';
    return;
  }
  // Devices coming and going, and the keys of a device that has some: not
  // the pointer's.
  if (type < LIBINPUT_EVENT_POINTER_MOTION || type > LIBINPUT_EVENT_POINTER_SCROLL_CONTINUOUS) {
    return;
  }
  libinput_event_pointer* p = libinput_event_get_pointer_event(event);
  if (p == nullptr) return;
  const uint64_t usec = libinput_event_pointer_get_time_usec(p);
  const uint32_t ms = static_cast<uint32_t>(usec / 1000);
  switch (type) {
    case LIBINPUT_EVENT_POINTER_MOTION:
      MoveBy(libinput_event_pointer_get_dx(p), libinput_event_pointer_get_dy(p), usec);
      if (want_relative_) {
        // Before acceleration: the mouse's counts, which a game that reads
        // raw motion sees.
        const Point d = relative_.Add(libinput_event_pointer_get_dx_unaccelerated(p),
                                      libinput_event_pointer_get_dy_unaccelerated(p));
        if (d.x != 0 || d.y != 0) {
          HookEvent& event = Emit(kMouseMoveRelative, ms);
          event.dx = d.x;
          event.dy = d.y;
        }
      }
      Emit(kMouseMove, ms);
      break;
    case LIBINPUT_EVENT_POINTER_MOTION_ABSOLUTE: {
      const LayoutRect box = config_.layout.Bounds();
      MoveTo(box.x + libinput_event_pointer_get_absolute_x_transformed(p, box.width),
             box.y + libinput_event_pointer_get_absolute_y_transformed(p, box.height), usec);
      Emit(kMouseMove, ms);
      break;
    }
    case LIBINPUT_EVENT_POINTER_BUTTON: {
      const uint32_t code = libinput_event_pointer_get_button(p);
      const bool down = libinput_event_pointer_get_button_state(p) == LIBINPUT_BUTTON_STATE_PRESSED;
      for (size_t i = 0; i < std::size(kButtons); ++i) {
        const Button& b = kButtons[i];
        if (b.code != code) continue;
        ShowCursor();
        Pace(usec);
        Inject(b, down);
        pressed_ = down ? pressed_ | (1u << i) : pressed_ & ~(1u << i);
        Emit(down ? b.down : b.up, ms);
        break;
      }
      break;
    }
    case LIBINPUT_EVENT_POINTER_SCROLL_WHEEL:
    case LIBINPUT_EVENT_POINTER_SCROLL_FINGER:
    case LIBINPUT_EVENT_POINTER_SCROLL_CONTINUOUS: {
      const bool wheel = type == LIBINPUT_EVENT_POINTER_SCROLL_WHEEL;
      for (const auto axis :
           {LIBINPUT_POINTER_AXIS_SCROLL_VERTICAL, LIBINPUT_POINTER_AXIS_SCROLL_HORIZONTAL}) {
        if (!libinput_event_pointer_has_axis(p, axis)) continue;
        // 120 a notch; a finger's 15 units scroll as far as a notch.
        const double v = wheel ? libinput_event_pointer_get_scroll_value_v120(p, axis)
                               : libinput_event_pointer_get_scroll_value(p, axis) * 8;
        const bool vertical = axis == LIBINPUT_POINTER_AXIS_SCROLL_VERTICAL;
        // libinput counts down and right; Windows up (away) and right.
        const int delta = static_cast<int>(std::lround(vertical ? -v : v));
        if (delta == 0) continue;
        ShowCursor();
        Pace(usec);
        if (injector_) {
          injector_->mouse_event(vertical ? MOUSEEVENTF_WHEEL : MOUSEEVENTF_HWHEEL, 0, 0,
                                 static_cast<uint32_t>(undo_.Wheel(delta)), 0);
        }
        Emit(vertical ? kMouseWheel : kMouseHWheel, ms, delta);
      }
      break;
    }
    default:
      break;
  }
}

void PointerCore::ReadEvents() {
  if (li_ == nullptr) return;
  libinput_dispatch(li_);
  while (libinput_event* event = libinput_get_event(li_)) {
    Handle(event);
    libinput_event_destroy(event);
  }
  ShowCursor();
  std::vector<std::string> lost;
  lost.swap(lost_);
  // A device the watchdog revoked is not taken again.
  if (!WatchdogGaveBack()) {
    for (const std::string& name : lost) AddDevice(name);
  }
  queue().Push(&batch_);
}

bool PointerCore::WatchdogGaveBack() {
  if (!watchdog_ || !watchdog_->LetGo()) return false;
  std::cerr << "hooks: this process did not run for "
            << std::chrono::duration_cast<std::chrono::seconds>(kStuckLimit).count()
            << " s (it was stopped): the mouse is the desktop's again, and this recording's "
               "later clicks are not recorded\n";
  Release();
  gave_up_ = true;
  return true;
}

void PointerCore::ReaderEnding(bool) {
  Release();
  bool stopping;
  {
    std::lock_guard lock(mutex());
    stopping = reader_done();
  }
  if (stopping) {
    batch_.clear();
  } else {
    queue().Push(&batch_);
  }
}

int PointerCore::BeforeWait(std::vector<pollfd>* fds) {
  if (li_ == nullptr) return -1;
  fds->push_back({libinput_get_fd(li_), POLLIN, 0});
  fds->push_back({inotify_, POLLIN, 0});
  fds->push_back({watchdog_ ? watchdog_->fd() : -1, POLLIN, 0});
  return 1000;
}

void PointerCore::Readable(std::span<const pollfd>, bool) {
  if (watchdog_) watchdog_->Beat();
  if (WatchdogGaveBack()) queue().Push(&batch_);
  ReadPlugged();
  ReadEvents();
  if (li_ != nullptr && queue().StuckLongerThan(kStuckLimit)) {
    std::cerr << "hooks: the window has not taken the mouse's events for "
              << std::chrono::duration_cast<std::chrono::seconds>(kStuckLimit).count()
              << " s: the mouse is the desktop's again, and this recording's later clicks are "
                 "not recorded\n";
    Release();
    gave_up_ = true;
    queue().Push(&batch_);
  }
}

void PointerCore::Woken(std::span<const pollfd>) {
  if (!taken_want_) {
    Release();
    gave_up_ = false;
  } else if (taken_suspended_) {
    Release();
  } else if (!gave_up_) {
    Own();
  }
  queue().Push(&batch_);
  ReadEvents();
}

}  // namespace

Point OwnedCursor::MoveTo(double x, double y) {
  const Point want{static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))};
  const Point p = layout_.Clamp(want);
  // On the layout the fractions are kept; past an edge it stays at it.
  x_ = p.x == want.x ? x : p.x;
  y_ = p.y == want.y ? y : p.y;
  return p;
}

Point RelativeCounts::Add(double dx, double dy) {
  rest_x_ += dx;
  rest_y_ += dy;
  const Point whole{static_cast<int>(rest_x_), static_cast<int>(rest_y_)};
  rest_x_ -= whole.x;
  rest_y_ -= whole.y;
  return whole;
}

int64_t InjectionPacer::WaitBefore(uint64_t event_us, uint64_t now_us) {
  int64_t wait = 0;
  if (started_ && event_us > last_event_us_) {
    const uint64_t gap = std::min<uint64_t>(event_us - last_event_us_, kFloorUs);
    const uint64_t due = last_sent_us_ + gap;
    if (due > now_us) wait = static_cast<int64_t>(due - now_us);
  }
  started_ = true;
  last_event_us_ = std::max(last_event_us_, event_us);
  last_sent_us_ = now_us + static_cast<uint64_t>(wait);
  return wait;
}

Point OwnedCursor::pixel() const {
  return {static_cast<int>(std::floor(x_)), static_cast<int>(std::floor(y_))};
}

namespace {

class PointerOwnerFacility : public ReaderHookFacility<PointerCore> {
 public:
  using ReaderHookFacility::ReaderHookFacility;
  std::vector<std::string> PointersNotSeen() const override { return core()->PointersNotOwned(); }
};

}  // namespace

std::unique_ptr<HookFacility> CreatePointerOwner(Dispatcher dispatch, PointerOwnerConfig config) {
  return std::make_unique<PointerOwnerFacility>(
      std::make_shared<PointerCore>(std::move(dispatch), std::move(config)));
}

}  // namespace quillimo
