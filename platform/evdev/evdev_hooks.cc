#include "platform/evdev/evdev_hooks.h"

#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <span>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/evdev/evdev_hook_events.h"
#include "platform/evdev/evdev_keys.h"
#include "platform/evdev/uinput_input.h"
#include "platform/linux/hook_queue.h"
#include "platform/linux/reader_core.h"

namespace quillimo {
namespace {

// Waits on the GUI thread for the reader are bounded: a reader stuck in a
// device must not hang the window.
constexpr auto kReaderTimeout = std::chrono::seconds(1);

bool IsEventNode(const std::string& name) { return name.rfind("event", 0) == 0; }

// An open device: its reader's state and its translator.
struct Device {
  std::string path;
  int fd = -1;
  libevdev* dev = nullptr;
  std::unique_ptr<EvdevTranslator> translator;
};

class EvdevReader : public ReaderCore {
 public:
  EvdevReader(Dispatcher dispatch, EvdevKeyTables tables, std::string folder);
  ~EvdevReader() override { Stop(); }

  // GUI thread only.
  void UpdateSelection() override;
  uint32_t Sync();

 private:
  // The reader's, from here on.
  int BeforeWait(std::vector<pollfd>* fds) override;
  // A wake is a sync's (or the stop's): its reading waits until the sync
  // is taken, so that what the kernel had when it was asked is read before
  // it is answered.
  void Readable(std::span<const pollfd> fds, bool woken) override {
    if (!woken) Read(fds, false);
  }
  void Woken(std::span<const pollfd> fds) override { Read(fds, true); }
  // However the reader ends, the devices close.
  void ReaderEnding(bool) override { CloseDevices(); }
  void Stopped() override;
  // Takes the devices plugged in, then reads the devices poll() named, or
  // with `all` every one (a sync wants what the kernel holds now).
  void Read(std::span<const pollfd> fds, bool all);
  void OpenDevice(const std::string& name);
  void CloseDevice(Device& device);
  void CloseDevices();
  // Reads what the device has; false when it is gone.
  bool ReadDevice(Device& device);
  void Translate(Device& device, const input_event& e);
  void FlushBatch();

  EvdevKeyTables tables_;
  std::string folder_;
  int inotify_ = -1;
  std::map<int, Device> devices_;  // by fd
  std::vector<HookEvent> frame_;   // one event's translation
  std::vector<HookEvent> batch_;   // read, not yet queued
  bool told_dropped_ = false;

  std::atomic<bool> want_keys_{false};
  std::atomic<bool> want_mouse_{false};
  std::atomic<bool> want_relative_{false};
};

EvdevReader::EvdevReader(Dispatcher dispatch, EvdevKeyTables tables, std::string folder)
    : ReaderCore(std::move(dispatch)), tables_(std::move(tables)), folder_(std::move(folder)) {
  if (tables_.num_lock.empty()) {
    tables_.num_lock.assign(KEY_MAX + 1, 0);
    for (int code = 0; code <= KEY_MAX; ++code)
      tables_.num_lock[code] = VirtualKeyForEvdevCode(code);
  }
  if (tables_.no_num_lock.empty()) {
    tables_.no_num_lock.assign(KEY_MAX + 1, 0);
    for (int code = 0; code <= KEY_MAX; ++code) {
      tables_.no_num_lock[code] = VirtualKeyForEvdevCodeWithoutNumLock(code);
    }
  }
  // Watched before the first listing: a device plugged in between is seen.
  inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotify_ < 0 || inotify_add_watch(inotify_, folder_.c_str(), IN_CREATE | IN_ATTRIB) < 0) {
    const int error = errno;
    if (inotify_ >= 0) close(inotify_);
    throw std::runtime_error("cannot watch " + folder_ +
                             " for input devices: " + std::strerror(error));
  }
  try {
    OpenWake();
  } catch (...) {
    close(inotify_);
    throw;
  }
  int nodes = 0, denied = 0;
  if (DIR* dir = opendir(folder_.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (!IsEventNode(name)) continue;
      ++nodes;
      const std::string path = folder_ + "/" + name;
      if (access(path.c_str(), R_OK) != 0 && errno == EACCES) ++denied;
      OpenDevice(name);
    }
    closedir(dir);
  }
  if (nodes > 0 && denied == nodes) {
    Stop();
    throw std::runtime_error("cannot read the input devices in " + folder_ + ": " +
                             EvdevAccessHint());
  }
}

void EvdevReader::Stopped() {
  CloseDevices();
  if (inotify_ >= 0) close(inotify_);
  inotify_ = -1;
}

void EvdevReader::UpdateSelection() {
  bool keys = false, mouse = false, relative = false;
  for (const HookSet* set : sets().sets()) {
    keys = keys || set->keyboard_hooked();
    mouse = mouse || set->mouse_hooked();
    relative = relative || (set->mouse_hooked() && set->wants_relative());
  }
  want_keys_ = keys;
  want_mouse_ = mouse;
  want_relative_ = relative;
  // Events read before this are not for the new hooks: the sets look at
  // their own devices when each event is delivered.
}

uint32_t EvdevReader::Sync() {
  std::unique_lock lock(mutex());
  if (!stopped()) {
    // The reader reads every device to its end before it answers: an event
    // the kernel had before this call is in the queue then.
    AskAndWait(lock, kReaderTimeout);
  }
  lock.unlock();
  const uint32_t now = MonotonicMs();
  Drain();
  return now;
}

void EvdevReader::OpenDevice(const std::string& name) {
  const std::string path = folder_ + "/" + name;
  for (const auto& [fd, device] : devices_) {
    if (device.path == path) return;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;  // not ours to read (yet: udev may grant it next)
  Device device;
  device.path = path;
  device.fd = fd;
  if (libevdev_new_from_fd(fd, &device.dev) != 0) {
    close(fd);
    return;
  }
  libevdev* dev = device.dev;
  const bool keyboard = libevdev_has_event_code(dev, EV_KEY, KEY_A) ||
                        libevdev_has_event_code(dev, EV_KEY, KEY_ENTER) ||
                        libevdev_has_event_code(dev, EV_KEY, KEY_F12);
  const bool pointer = libevdev_has_event_code(dev, EV_KEY, BTN_LEFT) ||
                       libevdev_has_event_code(dev, EV_REL, REL_WHEEL);
  if (!keyboard && !pointer) {
    CloseDevice(device);
    return;
  }
  // The times of the hook events elsewhere: the monotonic clock.
  libevdev_set_clock_id(dev, CLOCK_MONOTONIC);
  const char* device_name = libevdev_get_name(dev);
  EvdevDeviceTraits traits;
  // Our own uinput devices' events are a replay's.
  traits.injected = IsUinputDeviceName(device_name);
  traits.hires_wheel = libevdev_has_event_code(dev, EV_REL, REL_WHEEL_HI_RES);
  traits.hires_hwheel = libevdev_has_event_code(dev, EV_REL, REL_HWHEEL_HI_RES);
  // libevdev read the LEDs' state (EVIOCGLED) when it took the device.
  traits.num_lock_led = libevdev_has_event_code(dev, EV_LED, LED_NUML);
  traits.num_lock = traits.num_lock_led && libevdev_get_event_value(dev, EV_LED, LED_NUML) != 0;
  device.translator =
      std::make_unique<EvdevTranslator>(traits, tables_.num_lock, tables_.no_num_lock);
  devices_.emplace(fd, std::move(device));
}

void EvdevReader::CloseDevice(Device& device) {
  if (device.dev != nullptr) libevdev_free(device.dev);
  if (device.fd >= 0) close(device.fd);
  device.dev = nullptr;
  device.fd = -1;
}

void EvdevReader::CloseDevices() {
  for (auto& [fd, device] : devices_) CloseDevice(device);
  devices_.clear();
}

bool EvdevReader::ReadDevice(Device& device) {
  input_event e{};
  for (;;) {
    int rc = libevdev_next_event(device.dev, LIBEVDEV_READ_FLAG_NORMAL, &e);
    if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
      Translate(device, e);
      continue;
    }
    if (rc == LIBEVDEV_READ_STATUS_SYNC) {
      // The kernel's buffer ran over: what came since the last frame is
      // gone; libevdev hands the difference of the device's state instead
      // (a key released meanwhile comes as its release).
      if (!told_dropped_) {
        std::cerr << "hooks: " << device.path << " lost events (the reader fell behind)\n";
        told_dropped_ = true;
      }
      device.translator->Discard();
      while ((rc = libevdev_next_event(device.dev, LIBEVDEV_READ_FLAG_SYNC, &e)) ==
             LIBEVDEV_READ_STATUS_SYNC) {
        Translate(device, e);
      }
      continue;
    }
    return rc == -EAGAIN || rc == -EINTR;
  }
}

void EvdevReader::Translate(Device& device, const input_event& e) {
  const uint32_t ms = static_cast<uint32_t>(static_cast<uint64_t>(e.input_event_sec) * 1000 +
                                            static_cast<uint64_t>(e.input_event_usec) / 1000);
  frame_.clear();
  device.translator->Feed({e.type, e.code, e.value}, ms, &frame_);
  // Events no set has hooked are not kept.
  const bool keys = want_keys_, mouse = want_mouse_, relative = want_relative_;
  for (HookEvent& event : frame_) {
    const bool wanted = event.is_key                               ? keys
                        : event.message_name == kMouseMoveRelative ? relative
                                                                   : mouse;
    if (wanted) batch_.push_back(std::move(event));
  }
}

void EvdevReader::FlushBatch() { queue().Push(&batch_); }

int EvdevReader::BeforeWait(std::vector<pollfd>* fds) {
  fds->push_back({inotify_, POLLIN, 0});
  for (const auto& [fd, device] : devices_) fds->push_back({fd, POLLIN, 0});
  return -1;
}

void EvdevReader::Read(std::span<const pollfd> fds, bool all) {
  if (fds[0].revents != 0) {
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = read(inotify_, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->len > 0 && IsEventNode(event->name)) OpenDevice(event->name);
        p += sizeof(inotify_event) + event->len;
      }
    }
  }
  for (auto it = devices_.begin(); it != devices_.end();) {
    const bool ready = all || std::any_of(fds.begin() + 1, fds.end(), [&](const pollfd& p) {
                         return p.fd == it->first && p.revents != 0;
                       });
    if (ready && !ReadDevice(it->second)) {
      CloseDevice(it->second);
      it = devices_.erase(it);
    } else {
      ++it;
    }
  }
  FlushBatch();
}

}  // namespace

std::string EvdevAccessHint() {
  return "reading them needs the input group: sudo usermod -aG input $USER, then log in again";
}

std::unique_ptr<HookFacility> CreateEvdevHooks(Dispatcher dispatch, EvdevKeyTables tables,
                                               std::string folder) {
  return std::make_unique<ReaderHookFacility<EvdevReader>>(
      std::make_shared<EvdevReader>(std::move(dispatch), std::move(tables), std::move(folder)));
}

}  // namespace quillimo
