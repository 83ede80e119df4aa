// The hooks on the kernel's devices under a fast pointing device: a uinput
// mouse of this program's own reports motion at RATE Hz (gaming mice poll at
// up to 8000) for SECONDS, each report a frame of REL_X and SYN_REPORT, with
// a click now and then; the evdev hook facility hands each to a callback on
// a GUI-thread stand-in. Prints how many were lost, the process's CPU time
// per event less the writer's own, and the delay from the kernel's time
// stamp to the callback. Needs /dev/uinput and /dev/input (run it in the
// test VM: tools/vm-run.sh). With --pipeline, no kernel: the same frames
// through the facility's own path (the translator, the queue, delivery on
// the GUI-thread stand-in) as fast as they go, the cost of our code alone,
// natively. With --owner, the recording's owned pointer instead of the
// hooks: the mouse taken (EVIOCGRAB), read through libinput, and the cursor
// moved through a uinput injector at every motion, as a recording on
// Wayland does.
//
//   evdev_hook_bench [--owner] [RATE] [SECONDS]
//   evdev_hook_bench --pipeline [FRAMES]
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/gui_thread.h"
#include "platform/evdev/evdev_hook_events.h"
#include "platform/evdev/evdev_hooks.h"
#include "platform/evdev/pointer_owner.h"
#include "platform/evdev/uinput_input.h"
#include "platform/hooks.h"
#include "platform/linux/hook_queue.h"

namespace {

constexpr char kName[] = "Quillimo bench mouse";

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

uint32_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

void Check(int rc, const char* what) {
  if (rc < 0) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// A mouse of our own: motion, a button.
class Mouse {
 public:
  Mouse() {
    fd_ = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    Check(fd_, "/dev/uinput");
    Check(ioctl(fd_, UI_SET_EVBIT, EV_KEY), "UI_SET_EVBIT");
    Check(ioctl(fd_, UI_SET_EVBIT, EV_REL), "UI_SET_EVBIT");
    Check(ioctl(fd_, UI_SET_KEYBIT, BTN_LEFT), "UI_SET_KEYBIT");
    Check(ioctl(fd_, UI_SET_RELBIT, REL_X), "UI_SET_RELBIT");
    Check(ioctl(fd_, UI_SET_RELBIT, REL_Y), "UI_SET_RELBIT");
    uinput_setup setup{};
    setup.id.bustype = BUS_USB;
    std::strncpy(setup.name, kName, sizeof setup.name - 1);
    Check(ioctl(fd_, UI_DEV_SETUP, &setup), "UI_DEV_SETUP");
    Check(ioctl(fd_, UI_DEV_CREATE), "UI_DEV_CREATE");
    char sysname[64] = {};
    Check(ioctl(fd_, UI_GET_SYSNAME(sizeof sysname), sysname), "UI_GET_SYSNAME");
    for (const auto& entry : std::filesystem::directory_iterator(
             std::string("/sys/devices/virtual/input/") + sysname)) {
      const std::string name = entry.path().filename();
      if (name.rfind("event", 0) == 0) node_ = "/dev/input/" + name;
    }
    if (node_.empty()) throw std::runtime_error("the bench mouse has no event node");
  }
  ~Mouse() {
    ioctl(fd_, UI_DEV_DESTROY);
    close(fd_);
  }
  const std::string& node() const { return node_; }
  void Frame(uint16_t type, uint16_t code, int value) {
    input_event events[2] = {};
    events[0].type = type;
    events[0].code = code;
    events[0].value = value;
    events[1].type = EV_SYN;
    events[1].code = SYN_REPORT;
    if (write(fd_, events, sizeof events) != static_cast<ssize_t>(sizeof events)) {
      throw std::runtime_error(std::string("write: ") + std::strerror(errno));
    }
  }

 private:
  int fd_ = -1;
  std::string node_;
};

// Whether this process has `node` open (the facility's reader found it).
bool Opened(const std::string& node) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec) == node) return true;
  }
  return false;
}

double Percentile(std::vector<int> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(values.size() * p))];
}

// The reader's work for `frames` reports, then the GUI thread's, as the
// facility splits them: translate a batch, queue it, deliver it to a set.
int Pipeline(long frames) {
  struct Set : quillimo::HookSet {
    void DevicesChanged() override {}
  };
  struct Core : std::enable_shared_from_this<Core> {
    explicit Core(quillimo::GuiThread& gui)
        : dispatch([&gui](std::function<void()> task) { gui.Post(std::move(task)); }),
          queue(quillimo::PostDrainOf(dispatch, this)) {}
    void Drain() { queue.Drain(sets); }
    quillimo::Dispatcher dispatch;
    quillimo::HookQueue queue;
    quillimo::HookSetList sets;
  };
  quillimo::GuiThread gui;
  auto core = std::make_shared<Core>(gui);
  Set set;
  std::atomic<long> delivered{0};
  set.set_mouse_callback([&](const quillimo::HookEvent&) {
    ++delivered;
    return true;
  });
  set.HookMouse();
  gui.Call([&] {
    core->sets.Add(&set);
    return 0;
  });
  std::vector<int> table(KEY_MAX + 1, 0);
  quillimo::EvdevTranslator translator({}, table);
  std::vector<quillimo::HookEvent> batch;
  const double cpu_before = CpuSeconds(RUSAGE_SELF);
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < frames; ++i) {
    translator.Feed({EV_REL, REL_X, i % 2 == 0 ? 1 : -1}, static_cast<uint32_t>(i), &batch);
    translator.Feed({EV_SYN, SYN_REPORT, 0}, static_cast<uint32_t>(i), &batch);
    // The reader reads what a poll wakes it for: a few reports at a time.
    if (i % 8 == 7) core->queue.Push(&batch);
  }
  core->queue.Push(&batch);
  while (delivered < frames) std::this_thread::sleep_for(std::chrono::microseconds(100));
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds(RUSAGE_SELF) - cpu_before;
  std::printf("evdev hooks' own path, no kernel: %ld reports, 8 a batch, natively\n", frames);
  std::printf("  CPU per event (reader and GUI thread together): %.3f us; %.1f million a second\n",
              cpu * 1e6 / frames, frames / wall / 1e6);
  gui.Call([&] {
    core->sets.Remove(&set);
    return 0;
  });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--pipeline") {
    return Pipeline(argc > 2 ? std::atol(argv[2]) : 2000000);
  }
  const bool owner = argc > 1 && std::string(argv[1]) == "--owner";
  if (owner) {
    --argc;
    ++argv;
  }
  const int rate = argc > 1 ? std::atoi(argv[1]) : 8000;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 5;
  try {
    quillimo::GuiThread gui;
    std::mutex mutex;
    std::vector<int> delays;  // ms, kernel stamp to callback
    std::atomic<long> moves{0}, clicks{0};
    // Owned, the mouse is there first: hooking returns once it is taken.
    std::unique_ptr<Mouse> owned_mouse;
    if (owner) owned_mouse = std::make_unique<Mouse>();
    auto hooks = gui.Call([&]() -> std::unique_ptr<quillimo::HookFacility> {
      auto dispatch = [&gui](std::function<void()> task) { gui.Post(std::move(task)); };
      if (!owner) return quillimo::CreateEvdevHooks(dispatch);
      const quillimo::OutputLayout layout{{{0, 0, 1920, 1080}}};
      return quillimo::CreatePointerOwner(dispatch,
                                          {quillimo::CreateUinputInput(layout), layout, nullptr,
                                           [] {
                                             return quillimo::Point{960, 540};
                                           },
                                           "/dev/input"});
    });
    auto set = gui.Call([&] {
      auto s = hooks->NewHookSet();
      s->set_mouse_callback([&](const quillimo::HookEvent& e) {
        const int delay = static_cast<int>(NowMs() - e.time_ms);
        (e.message_name == "mouse move" ? moves : clicks)++;
        std::lock_guard lock(mutex);
        delays.push_back(delay);
        return true;
      });
      s->HookMouse();
      return s;
    });
    std::unique_ptr<Mouse> plugged_mouse;
    if (!owner) plugged_mouse = std::make_unique<Mouse>();
    Mouse& mouse = owner ? *owned_mouse : *plugged_mouse;
    const auto wait_from = std::chrono::steady_clock::now();
    while (!Opened(mouse.node())) {
      if (std::chrono::steady_clock::now() - wait_from > std::chrono::seconds(30)) {
        throw std::runtime_error("the facility never opened " + mouse.node());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const long frames = static_cast<long>(rate * seconds);
    const double cpu_before = CpuSeconds(RUSAGE_SELF);
    double writer_cpu = 0;
    long late = 0;
    const auto start = std::chrono::steady_clock::now();
    std::thread writer([&] {
      const double writer_before = CpuSeconds(RUSAGE_THREAD);
      timespec next{};
      clock_gettime(CLOCK_MONOTONIC, &next);
      const long interval_ns = 1000000000L / rate;
      for (long i = 0; i < frames; ++i) {
        next.tv_nsec += interval_ns;
        if (next.tv_nsec >= 1000000000L) {
          next.tv_nsec -= 1000000000L;
          ++next.tv_sec;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > next.tv_sec || (now.tv_sec == next.tv_sec && now.tv_nsec > next.tv_nsec)) {
          ++late;
        } else {
          clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
        // A click every 1000 reports, the rest motion.
        if (i % 1000 == 999) {
          mouse.Frame(EV_KEY, BTN_LEFT, (i / 1000) % 2 == 0 ? 1 : 0);
        } else {
          mouse.Frame(EV_REL, REL_X, i % 2 == 0 ? 1 : -1);
        }
      }
      writer_cpu = CpuSeconds(RUSAGE_THREAD) - writer_before;
    });
    writer.join();
    const double sent_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Whatever the kernel still holds, then the queue.
    gui.Call([&] { return hooks->Sync(); });
    const double cpu = CpuSeconds(RUSAGE_SELF) - cpu_before - writer_cpu;
    const long received = moves + clicks;
    std::printf("%s, a uinput mouse at %d Hz for %.1f s: %ld reports (%ld clicks)\n",
                owner ? "owned pointer (libinput, cursor moved through uinput)" : "evdev hooks",
                rate, seconds, frames, frames / 1000);
    std::printf("  sent in %.2f s (%.0f Hz achieved; %ld reports past their time)\n", sent_seconds,
                frames / sent_seconds, late);
    std::printf("  received %ld, lost %ld\n", received, frames - received);
    std::printf("  CPU per event, the process less the writer: %.2f us\n",
                received > 0 ? cpu * 1e6 / received : 0.0);
    std::lock_guard lock(mutex);
    std::printf("  kernel stamp to callback (ms, whole): median %.0f, p99 %.0f, max %.0f\n",
                Percentile(delays, 0.5), Percentile(delays, 0.99), Percentile(delays, 1.0));
    gui.Call([&] {
      set.reset();
      hooks.reset();
      return 0;
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "evdev_hook_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
