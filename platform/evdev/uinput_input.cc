// The uinput injector: InputServices calls -> UinputEvents -> one virtual
// device, made at the start of a run and destroyed at its end.
#include "platform/evdev/uinput_input.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/evdev/evdev_keys.h"
#include "platform/evdev/uinput_events.h"
#include "platform/linux/windows_layouts.h"
#include "platform/scan_codes.h"

namespace quillimo {

namespace {

constexpr char kDevicePath[] = "/dev/uinput";

std::string OpenError(int error) {
  std::string message =
      std::string("cannot open ") + kDevicePath + " for writing: " + std::strerror(error);
  if (error == EACCES || error == EPERM) {
    message +=
        "; the udev rule 60-quillimo-uinput.rules gives the seated user access (the .deb "
        "installs it; from the sources: sudo install -m 644 packaging/60-quillimo-uinput.rules "
        "/etc/udev/rules.d/ && sudo udevadm trigger --name-match=uinput)";
  } else if (error == ENOENT || error == ENODEV || error == ENXIO) {
    message += "; load the kernel's uinput module: sudo modprobe uinput";
  }
  return message;
}

[[noreturn]] void ThrowSetupError(const char* step) {
  throw std::runtime_error(std::string(kDevicePath) + ": " + step +
                           " failed: " + std::strerror(errno));
}

void Ioctl(int fd, unsigned long request, unsigned long value, const char* step) {
  if (ioctl(fd, request, value) < 0) ThrowSetupError(step);
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The event node's name ("event5") in the device's sysfs folder, or "".
std::string EventNodeName(const std::string& sys_dir) {
  std::string name;
  if (DIR* dir = opendir(sys_dir.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (std::strncmp(entry->d_name, "event", 5) == 0) name = entry->d_name;
    }
    closedir(dir);
  }
  return name;
}

// Polls `ready` until it holds or `limit` has passed.
template <typename Ready>
bool WaitFor(Ready ready, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// What a device is made as: the run's device, or its relative mouse.
enum class DeviceKind { kMain, kMouse };

// A virtual device. Made in the constructor; every way out of its life,
// a throw from the constructor included, destroys and closes it.
// WaitUntilAnnounced() then waits for its readers.
class UinputDevice {
 public:
  UinputDevice(const UinputEvents& shape, DeviceKind kind) {
    fd_ = open(kDevicePath, O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error(OpenError(errno));
    // Watched from before the device exists, so that no open is missed;
    // without it (no /dev/input yet) the waits go by time alone.
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ >= 0 && inotify_add_watch(watch_, "/dev/input", IN_OPEN) < 0) {
      close(watch_);
      watch_ = -1;
    }
    try {
      if (kind == DeviceKind::kMain) {
        CreateMain(shape);
      } else {
        CreateMouse();
      }
    } catch (...) {
      Close();
      throw;
    }
  }
  ~UinputDevice() { Close(); }
  UinputDevice(const UinputDevice&) = delete;
  UinputDevice& operator=(const UinputDevice&) = delete;

  void Write(const std::vector<EvdevEvent>& events) {
    if (events.empty()) return;
    std::vector<input_event> raw(events.size());
    for (size_t i = 0; i < events.size(); ++i) {
      raw[i] = {};
      raw[i].type = events[i].type;
      raw[i].code = events[i].code;
      raw[i].value = events[i].value;
    }
    wrote_ = true;
    const char* data = reinterpret_cast<const char*>(raw.data());
    size_t left = raw.size() * sizeof(input_event);
    while (left > 0) {
      const ssize_t n = write(fd_, data, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ThrowSetupError("writing events");
      data += n;
      left -= static_cast<size_t>(n);
    }
  }

  // Waits (a bounded time) until the device's readers have it; throws
  // std::runtime_error when it got no event node.
  void WaitUntilAnnounced() {
    WaitForReaders();
    if (watch_ >= 0) close(watch_);
    watch_ = -1;
  }

 private:
  void CreateMain(const UinputEvents& shape) {
    Ioctl(fd_, UI_SET_EVBIT, EV_SYN, "UI_SET_EVBIT");
    Ioctl(fd_, UI_SET_EVBIT, EV_KEY, "UI_SET_EVBIT");
    Ioctl(fd_, UI_SET_EVBIT, EV_REL, "UI_SET_EVBIT");
    Ioctl(fd_, UI_SET_EVBIT, EV_ABS, "UI_SET_EVBIT");
    // No EV_REP: the kernel would repeat a held key itself, and compositors
    // repeat keys for their clients already.
    for (int key = kFirstEvdevKey; key <= kLastEvdevKey; ++key) {
      Ioctl(fd_, UI_SET_KEYBIT, key, "UI_SET_KEYBIT");
    }
    for (int button : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA}) {
      Ioctl(fd_, UI_SET_KEYBIT, button, "UI_SET_KEYBIT");
    }
    for (int rel : {REL_WHEEL, REL_HWHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES}) {
      Ioctl(fd_, UI_SET_RELBIT, rel, "UI_SET_RELBIT");
    }
    // Absolute axes and a mouse button without BTN_TOUCH or INPUT_PROP_DIRECT:
    // udev and libinput take it for an absolute pointer over the whole
    // layout (as a virtual machine's tablet), not a touchscreen or a tablet
    // bound to one output.
    const AxisRange ranges[] = {shape.XRange(), shape.YRange()};
    for (int axis : {ABS_X, ABS_Y}) {
      Ioctl(fd_, UI_SET_ABSBIT, axis, "UI_SET_ABSBIT");
      uinput_abs_setup abs{};
      abs.code = static_cast<uint16_t>(axis);
      abs.absinfo.minimum = ranges[axis == ABS_X ? 0 : 1].minimum;
      abs.absinfo.maximum = ranges[axis == ABS_X ? 0 : 1].maximum;
      abs.absinfo.value = abs.absinfo.minimum;
      if (ioctl(fd_, UI_ABS_SETUP, &abs) < 0) ThrowSetupError("UI_ABS_SETUP");
    }
    Setup(kUinputDeviceName, kUinputDeviceProduct);
  }

  void CreateMouse() {
    Ioctl(fd_, UI_SET_EVBIT, EV_SYN, "UI_SET_EVBIT");
    Ioctl(fd_, UI_SET_EVBIT, EV_KEY, "UI_SET_EVBIT");
    Ioctl(fd_, UI_SET_EVBIT, EV_REL, "UI_SET_EVBIT");
    // Motion alone is no mouse to udev, which tags a relative device as one
    // by its buttons: they are there, and never pressed (clicks are the
    // run's device's).
    for (int button : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}) {
      Ioctl(fd_, UI_SET_KEYBIT, button, "UI_SET_KEYBIT");
    }
    for (int rel : {REL_X, REL_Y}) Ioctl(fd_, UI_SET_RELBIT, rel, "UI_SET_RELBIT");
    Setup(kUinputMouseName, kUinputMouseProduct);
  }

  void Setup(const char* name, uint16_t product) {
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    setup.id.vendor = kUinputVendor;
    setup.id.product = product;
    setup.id.version = 1;
    std::strncpy(setup.name, name, sizeof setup.name - 1);
    if (ioctl(fd_, UI_DEV_SETUP, &setup) < 0) ThrowSetupError("UI_DEV_SETUP");
    if (ioctl(fd_, UI_DEV_CREATE) < 0) ThrowSetupError("UI_DEV_CREATE");
    created_ = true;
  }

  // Readers hear of a new device from udev and open it after that; what is
  // written before they have it open is lost to them (sway under a slow
  // CPU took half a second). So: wait for the event node; then, where udev
  // runs, for udev's record of it, which udev writes before it tells its
  // listeners; then for a listener to open the node (a compositor itself,
  // or logind or seatd for it), seen as an open in /dev/input. Nobody may
  // be listening at all (a console; a reader that watches /dev/input and
  // has opened the node already): each wait is bounded.
  void WaitForReaders() {
    const int watch = watch_;
    char sysname[64] = {};
    if (ioctl(fd_, UI_GET_SYSNAME(sizeof sysname - 1), sysname) < 0) return;  // old kernel
    const std::string sys_dir = std::string("/sys/devices/virtual/input/") + sysname;
    std::string node;
    const bool have_node = WaitFor(
        [&] {
          node = EventNodeName(sys_dir);
          return !node.empty() && Exists("/dev/input/" + node);
        },
        std::chrono::seconds(3));
    if (!have_node) {
      throw std::runtime_error(std::string(kDevicePath) + ": the device " + sysname +
                               " got no event node in /dev/input within 3 s");
    }
    if (!Exists("/run/udev/control")) return;  // no udev: readers watch /dev/input
    std::string numbers;
    std::ifstream(sys_dir + "/" + node + "/dev") >> numbers;  // "13:67"
    const std::string record = "/run/udev/data/c" + numbers;
    if (!WaitFor([&] { return Exists(record); }, std::chrono::seconds(5)) || watch < 0) return;
    // Opens before the record (udev's own, an early reader's) are not a
    // listener that heard of the device: drop them.
    OpensOf(watch, node, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (OpensOf(watch, node, static_cast<int>(left.count()) + 1) > 0) return;
    }
  }

  // How many opens of /dev/input/NODE `watch` reports, waiting up to
  // `timeout_ms` for the first batch.
  static int OpensOf(int watch, const std::string& node, int timeout_ms) {
    int opens = 0;
    pollfd p{watch, POLLIN, 0};
    while (poll(&p, 1, timeout_ms) > 0) {
      alignas(inotify_event) char buffer[4096];
      const ssize_t n = read(watch, buffer, sizeof buffer);
      if (n <= 0) break;
      for (const char* at = buffer; at < buffer + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(at);
        if ((e->mask & IN_OPEN) && e->len > 0 && node == e->name) ++opens;
        at += sizeof(inotify_event) + e->len;
      }
      timeout_ms = 0;  // then only what is already there
    }
    return opens;
  }

  void Close() {
    if (watch_ >= 0) close(watch_);
    watch_ = -1;
    if (fd_ < 0) return;
    // A reader's events that it has not read yet are gone with the device
    // (evdev answers ENODEV at once): a moment for readers to take the last
    // ones, a release that ends the script say.
    if (wrote_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (created_) ioctl(fd_, UI_DEV_DESTROY);
    close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  int watch_ = -1;  // opens in /dev/input, until the device is announced
  bool created_ = false;
  bool wrote_ = false;
};

// Both devices, waited for together: each wait may last seconds where
// nobody listens (a console), and one after the other they would add up.
void WaitUntilAnnounced(UinputDevice& main, UinputDevice& mouse) {
  std::exception_ptr mouse_error;
  std::thread other([&] {
    try {
      mouse.WaitUntilAnnounced();
    } catch (...) {
      mouse_error = std::current_exception();
    }
  });
  std::exception_ptr main_error;
  try {
    main.WaitUntilAnnounced();
  } catch (...) {
    main_error = std::current_exception();
  }
  other.join();
  if (main_error) std::rethrow_exception(main_error);
  if (mouse_error) std::rethrow_exception(mouse_error);
}

class UinputInput : public InputServices {
 public:
  UinputInput(const OutputLayout& layout, const std::array<uint16_t, 256>& codes,
              std::string layout_name, const InjectorUndo& undo)
      : layout_name_(std::move(layout_name)),
        undo_(undo),
        events_(layout, codes),
        device_(events_, DeviceKind::kMain),
        mouse_(events_, DeviceKind::kMouse) {
    WaitUntilAnnounced(device_, mouse_);
  }

  void SetCursorPos(int x, int y) override {
    std::lock_guard lock(mutex_);
    device_.Write(events_.Move({x, y}));
  }

  Point GetCursorPos() override {
    std::lock_guard lock(mutex_);
    return events_.cursor();
  }

  void mouse_event(uint32_t flags, int dx, int dy, uint32_t data, uintptr_t) override {
    std::lock_guard lock(mutex_);
    // The motion first, as Windows acts on the flags in bit order; the
    // cursor the compositor moves with it is its own affair (it accelerates
    // relative motion): cursor() stays where the last absolute move put it.
    if (flags & MOUSEEVENTF_MOVE) mouse_.Write(UinputEvents::Relative(dx, dy));
    if (undo_.swap_buttons) {
      constexpr uint32_t kLeft = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP;
      constexpr uint32_t kRight = MOUSEEVENTF_RIGHTDOWN | MOUSEEVENTF_RIGHTUP;
      // The left pair's bits are the right pair's two places lower.
      flags = (flags & ~(kLeft | kRight)) | ((flags & kLeft) << 2) | ((flags & kRight) >> 2);
    }
    if (flags & (MOUSEEVENTF_WHEEL | MOUSEEVENTF_HWHEEL)) {
      data = static_cast<uint32_t>(undo_.Wheel(static_cast<int32_t>(data)));
    }
    device_.Write(events_.Mouse(flags, data));
  }

  void keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t) override {
    std::lock_guard lock(mutex_);
    const int physical = (flags & KEYEVENTF_SCANCODE) && scan != 0
                             ? scan | ((flags & KEYEVENTF_EXTENDEDKEY) ? kExtendedScan : 0)
                             : 0;
    const auto events = events_.Key(vk, (flags & KEYEVENTF_KEYUP) != 0, physical);
    if (events.empty()) {
      if (!warned_[vk]) {
        warned_[vk] = true;
        std::fprintf(stderr, "%s\n", MissingKeyMessage(vk, layout_name_).c_str());
      }
      return;
    }
    device_.Write(events);
  }

  // 165 presses the right Alt key as it is: AltGr where the keymap makes it so.
  bool DistinguishesRightAlt() const override { return true; }

 private:
  // The GUI thread reads the cursor while a playback worker injects.
  std::mutex mutex_;
  std::string layout_name_;  // the session keymap's; empty: keys by US position
  InjectorUndo undo_;
  UinputEvents events_;
  UinputDevice device_;
  UinputDevice mouse_;  // the relative motion's
  std::array<bool, 256> warned_{};
};

}  // namespace

bool IsUinputDeviceName(const char* name) {
  return name != nullptr &&
         (std::strcmp(name, kUinputDeviceName) == 0 || std::strcmp(name, kUinputMouseName) == 0);
}

std::unique_ptr<InputServices> CreateUinputInput(const OutputLayout& layout,
                                                 const UinputKeymap& keymap,
                                                 const InjectorUndo& undo) {
  const LayoutRect box = layout.Bounds();
  if (box.width <= 0 || box.height <= 0) {
    throw std::runtime_error(std::string(kDevicePath) + ": no output to place the pointer on");
  }
  std::string layout_name;
  const std::array<uint16_t, 256> codes =
      !keymap.text.empty() && keymap.keysyms
          ? EvdevCodesForKeymap(keymap.text, keymap.keysyms, &layout_name)
          : EvdevCodesByPosition();
  return std::make_unique<UinputInput>(layout, codes, std::move(layout_name), undo);
}

std::optional<OutputLayout> UinputLayoutFromEnvironment() {
  const char* text = std::getenv("QUILLIMO_UINPUT_LAYOUT");
  if (text == nullptr || *text == '\0') return std::nullopt;
  OutputLayout layout;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    LayoutRect r;
    char x = 0, plus1 = 0, plus2 = 0;
    std::istringstream one(item);
    if (!(one >> r.width >> x >> r.height >> plus1 >> r.x >> plus2 >> r.y) || x != 'x' ||
        (plus1 != '+' && plus1 != '-') || (plus2 != '+' && plus2 != '-') || r.width <= 0 ||
        r.height <= 0 || one.peek() != EOF) {
      throw std::runtime_error(std::string("QUILLIMO_UINPUT_LAYOUT=") + text +
                               ": not outputs as WIDTHxHEIGHT+X+Y, apart by commas");
    }
    if (plus1 == '-') r.x = -r.x;
    if (plus2 == '-') r.y = -r.y;
    layout.outputs.push_back(r);
  }
  return layout;
}

}  // namespace quillimo
