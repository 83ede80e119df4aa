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
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/clock.h"
#include "platform/evdev/evdev_hook_events.h"
#include "platform/evdev/evdev_keys.h"
#include "platform/evdev/uinput_input.h"
#include "platform/linux/hook_queue.h"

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

class EvdevReader : public std::enable_shared_from_this<EvdevReader> {
 public:
  EvdevReader(Dispatcher dispatch, EvdevKeyTables tables, std::string folder);
  ~EvdevReader() { Stop(); }

  void Start() {
    reader_ = std::thread([this] { ReaderMain(); });
  }
  void Stop();

  // GUI thread only.
  void AddSet(HookSet* set) { sets_.Add(set); }
  void RemoveSet(HookSet* set) {
    sets_.Remove(set);
    UpdateSelection();
  }
  void UpdateSelection();
  uint32_t Sync();
  void Drain();

 private:
  // The reader's, from here on.
  void ReaderMain();
  void Wake();
  void OpenDevice(const std::string& name);
  void CloseDevice(Device& device);
  // Reads what the device has; false when it is gone.
  bool ReadDevice(Device& device);
  void Translate(Device& device, const input_event& e);
  void FlushBatch();

  Dispatcher dispatch_;
  EvdevKeyTables tables_;
  std::string folder_;
  int inotify_ = -1;
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::map<int, Device> devices_;  // by fd
  std::vector<HookEvent> frame_;   // one event's translation
  std::vector<HookEvent> batch_;   // read, not yet queued
  bool told_dropped_ = false;

  std::atomic<bool> want_keys_{false};
  std::atomic<bool> want_mouse_{false};
  std::atomic<bool> want_relative_{false};

  HookQueue queue_;
  std::thread reader_;
  std::mutex mutex_;  // guards the members below
  std::condition_variable changed_;
  bool stop_ = false;
  bool stopped_ = false;
  ReaderRequests syncs_;

  // GUI thread only.
  HookSetList sets_;
};

EvdevReader::EvdevReader(Dispatcher dispatch, EvdevKeyTables tables, std::string folder)
    : dispatch_(std::move(dispatch)),
      tables_(std::move(tables)),
      folder_(std::move(folder)),
      queue_(PostDrainOf(dispatch_, this)) {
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
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    const int error = errno;
    close(inotify_);
    throw std::runtime_error(std::string("hooks: cannot create a pipe: ") + std::strerror(error));
  }
  wake_read_ = fds[0];
  wake_write_ = fds[1];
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

void EvdevReader::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    stop_ = true;
  }
  queue_.Clear();
  Wake();
  if (reader_.joinable()) reader_.join();
  changed_.notify_all();
  for (auto& [fd, device] : devices_) CloseDevice(device);
  devices_.clear();
  if (inotify_ >= 0) close(inotify_);
  if (wake_read_ >= 0) close(wake_read_);
  if (wake_write_ >= 0) close(wake_write_);
  inotify_ = wake_read_ = wake_write_ = -1;
}

void EvdevReader::Wake() {
  if (wake_write_ < 0) return;
  const char byte = 1;
  // A full pipe already holds a wake-up: nothing is lost when this fails.
  [[maybe_unused]] ssize_t n = write(wake_write_, &byte, 1);
}

void EvdevReader::UpdateSelection() {
  bool keys = false, mouse = false, relative = false;
  for (const HookSet* set : sets_.sets()) {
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
  std::unique_lock lock(mutex_);
  if (!stopped_) {
    // The reader reads every device to its end before it answers: an event
    // the kernel had before this call is in the queue then.
    syncs_.AskAndWait(
        lock, changed_, kReaderTimeout, [this] { Wake(); }, [this] { return stop_; });
  }
  lock.unlock();
  const uint32_t now = MonotonicMs();
  Drain();
  return now;
}

void EvdevReader::Drain() { queue_.Drain(sets_); }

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

void EvdevReader::FlushBatch() { queue_.Push(&batch_); }

void EvdevReader::ReaderMain() {
  // However this ends, the devices close, and the GUI thread's waits end at
  // once rather than at their time: nothing answers them from now on.
  struct Ending {
    EvdevReader* reader;
    ~Ending() {
      for (auto& [fd, device] : reader->devices_) reader->CloseDevice(device);
      reader->devices_.clear();
      {
        std::lock_guard lock(reader->mutex_);
        reader->stop_ = true;
      }
      reader->changed_.notify_all();
    }
  } ending{this};
  std::vector<pollfd> fds;
  for (;;) {
    fds.clear();
    fds.push_back({wake_read_, POLLIN, 0});
    fds.push_back({inotify_, POLLIN, 0});
    for (const auto& [fd, device] : devices_) fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      std::perror("hooks: poll");
      return;
    }
    uint64_t sync = 0;
    if (fds[0].revents != 0) {
      char buffer[64];
      while (read(wake_read_, buffer, sizeof buffer) > 0) {
      }
      std::lock_guard lock(mutex_);
      if (stop_) return;
      sync = syncs_.asked();
    }
    if (fds[1].revents != 0) {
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
    // Every device is read to its end, not only those poll named: a sync
    // wants what the kernel holds now.
    for (auto it = devices_.begin(); it != devices_.end();) {
      const bool ready = sync != 0 || std::any_of(fds.begin() + 2, fds.end(), [&](const pollfd& p) {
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
    if (sync != 0) {
      {
        std::lock_guard lock(mutex_);
        syncs_.Answer(sync);
      }
      changed_.notify_all();
    }
  }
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
