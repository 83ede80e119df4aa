// Hook latency: XTest key presses injected through the input services, timed
// until the X11 hook facility hands them to a callback on a dispatcher thread
// (the GUI thread's stand-in). Baseline in the same run: a bare XInput2 raw
// event reader that takes each event straight off its connection. Then the
// facility's CPU use and wake-ups over 5 s without input. Prints figures.
//
//   hook_latency_bench [EVENTS]     (DISPLAY must name an X server)
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/gui_thread.h"
#include "platform/hooks.h"
#include "platform/input.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts arrivals and remembers when the last one came.
class Arrivals {
 public:
  void Arrive() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
      last_ = Clock::now();
    }
    changed_.notify_all();
  }
  // The arrival time of event number `n` (1-based), or nothing after 1 s.
  bool WaitFor(long n, Clock::time_point* when) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(1), [&] { return count_ >= n; })) {
      return false;
    }
    *when = last_;
    return true;
  }
  long count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  long count_ = 0;
  Clock::time_point last_;
};

// Injects `events` alternating presses and releases of A and returns each
// one's time to arrival, in microseconds. The first few warm up and are
// dropped.
std::vector<double> Measure(quillimo::InputServices& input, Arrivals& arrivals, int events) {
  constexpr int kWarmUp = 20;
  std::vector<double> latencies;
  long expected = arrivals.count();
  for (int i = 0; i < events + kWarmUp; ++i) {
    const auto sent = Clock::now();
    input.keybd_event('A', 0, (i % 2) ? quillimo::KEYEVENTF_KEYUP : 0, 0);
    Clock::time_point came;
    if (!arrivals.WaitFor(++expected, &came)) {
      std::fprintf(stderr, "event %d never arrived\n", i);
      std::exit(1);
    }
    if (i >= kWarmUp) {
      latencies.push_back(std::chrono::duration<double, std::micro>(came - sent).count());
    }
    // Let the threads go back to sleep, as between real key strokes.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return latencies;
}

struct Figures {
  double median, p99, max;
};

Figures Summarize(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[static_cast<size_t>(q * (v.size() - 1))]; };
  return {at(0.5), at(0.99), v.back()};
}

// A bare reader: XI2 raw key events on the root window, taken on its own
// thread with XNextEvent, no queue and no thread hop.
class BareReader {
 public:
  explicit BareReader(Arrivals& arrivals) : arrivals_(arrivals) {
    display_ = XOpenDisplay(nullptr);
    int event, error, major = 2, minor = 2;
    if (display_ == nullptr ||
        !XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error) ||
        XIQueryVersion(display_, &major, &minor) != Success) {
      std::fprintf(stderr, "bare reader: no XInput 2.2\n");
      std::exit(1);
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask = {XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, CopyFromParent,
                            InputOnly, CopyFromParent, 0, nullptr);
    XSync(display_, False);
    thread_ = std::thread([this] { Run(); });
  }
  ~BareReader() {
    // A message to our own window wakes the loop to see the stop.
    stop_ = true;
    Display* other = XOpenDisplay(nullptr);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.format = 32;
    XSendEvent(other, window_, False, NoEventMask, &e);
    XSync(other, False);
    thread_.join();
    XCloseDisplay(other);
    XCloseDisplay(display_);
  }

 private:
  void Run() {
    while (!stop_) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == GenericEvent && event.xcookie.extension == opcode_) arrivals_.Arrive();
    }
  }
  Arrivals& arrivals_;
  Display* display_;
  Window window_ = 0;
  int opcode_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// Voluntary plus involuntary context switches of every thread: wake-ups.
long ContextSwitches() {
  long total = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        total += std::atol(line.substr(line.find(':') + 1).c_str());
      }
    }
  }
  closedir(dir);
  return total;
}

double CpuSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int events = argc > 1 ? std::atoi(argv[1]) : 1000;
  try {
    auto input = quillimo::InputServices::Create();

    Arrivals bare_arrivals;
    std::vector<double> bare;
    {
      BareReader reader(bare_arrivals);
      bare = Measure(*input, bare_arrivals, events);
    }

    quillimo::GuiThread gui;
    Arrivals hook_arrivals;
    std::unique_ptr<quillimo::HookFacility> facility;
    std::unique_ptr<quillimo::HookSet> set;
    gui.Call([&] {
      facility = quillimo::HookFacility::Create(
          [&gui](std::function<void()> task) { gui.Post(std::move(task)); });
      set = facility->NewHookSet();
      set->set_key_callback([&hook_arrivals](const quillimo::HookEvent&) {
        hook_arrivals.Arrive();
        return true;
      });
      set->HookKeyboard();
    });
    std::vector<double> hooked = Measure(*input, hook_arrivals, events);

    // Idle: both devices hooked, nothing happening.
    gui.Call([&] { set->HookMouse(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long switches_before = ContextSwitches();
    const double cpu_before = CpuSeconds();
    constexpr double kIdleSeconds = 5;
    std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
    const double idle_cpu = CpuSeconds() - cpu_before;
    // The main thread's own sleep is one switch.
    const long idle_switches = ContextSwitches() - switches_before - 1;
    gui.Call([&] {
      set.reset();
      facility.reset();
    });

    const Figures b = Summarize(bare);
    const Figures h = Summarize(hooked);
    std::printf("hook latency, %d XTest key events injected one at a time (microseconds)\n",
                events);
    std::printf("  %-34s %9s %9s %9s\n", "", "median", "p99", "max");
    std::printf("  %-34s %9.1f %9.1f %9.1f\n", "bare XI2 reader (baseline)", b.median, b.p99,
                b.max);
    std::printf("  %-34s %9.1f %9.1f %9.1f\n", "HookFacility -> dispatcher thread", h.median, h.p99,
                h.max);
    std::printf("  %-34s %9.2f %9.2f %9.2f\n", "ratio facility / baseline", h.median / b.median,
                h.p99 / b.p99, h.max / b.max);
    std::printf("idle, %.0f s with keyboard and mouse hooked and no input:\n", kIdleSeconds);
    std::printf("  CPU time of the whole process: %.3f ms (%.4f %% of one core)\n", idle_cpu * 1e3,
                idle_cpu / kIdleSeconds * 100);
    std::printf("  thread wake-ups (context switches): %ld\n", idle_switches);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
