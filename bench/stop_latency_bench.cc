// Stop latency: a run waits in a long pause; the stop key (F12) is released
// through XTest; the hotkey hook writes "breaked" on the GUI thread and the
// run ends. Timed from the release to the worker's end, for pauses of 0.1 s,
// 1 s and 10 s, next to the baseline of a stop that is only looked at when
// the pause runs out. Then an endless run with no pauses at all (clicks at
// 0 ms), stopped by F12 typed with xdotool as a test or a user's tool types
// it: timed from xdotool's start to the key at the server and to the last
// click the server took (both seen by a raw-event watcher of the bench's
// own), beside xdotool's own time with no run (the baseline). Then the CPU used over 5 s with
// the hotkey hook installed and nothing happening. Prints figures.
//
//   stop_latency_bench            (DISPLAY must name an X server)
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/gui_thread.h"
#include "platform/hooks.h"
#include "platform/input.h"
#include "playback/run.h"
#include "state/run_state.h"

namespace {

using namespace quillimo;
using Steady = std::chrono::steady_clock;

double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double CpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Watches the desktop's raw button events on a connection of its own and
// keeps the server time (CLOCK_MONOTONIC ms, as steady_clock) of the last.
class ClickWatcher {
 public:
  ClickWatcher() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) throw std::runtime_error("no X display");
    int event, error;
    XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask = {XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
    XSync(display_, False);
    thread_ = std::thread([this] { Loop(); });
  }
  ~ClickWatcher() {
    stop_ = true;
    thread_.join();
    XCloseDisplay(display_);
  }
  // The last click's (key release's) server time, once no event has come
  // for `quiet`.
  double LastClickAfterQuiet(std::chrono::milliseconds quiet) {
    Quiet(quiet);
    return last_click_;
  }
  double LastKeyAfterQuiet(std::chrono::milliseconds quiet) {
    Quiet(quiet);
    return last_key_;
  }
  double last_key() const { return last_key_; }
  uint64_t count() const { return count_; }

 private:
  void Quiet(std::chrono::milliseconds quiet) {
    uint64_t seen = count_;
    for (;;) {
      std::this_thread::sleep_for(quiet);
      if (count_ == seen) return;
      seen = count_;
    }
  }

  void Loop() {
    pollfd fd = {ConnectionNumber(display_), POLLIN, 0};
    while (!stop_) {
      while (XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type == GenericEvent && e.xcookie.extension == opcode_ &&
            XGetEventData(display_, &e.xcookie)) {
          const auto* raw = static_cast<XIRawEvent*>(e.xcookie.data);
          (raw->evtype == XI_RawKeyRelease ? last_key_ : last_click_) =
              static_cast<uint32_t>(raw->time);
          ++count_;
          XFreeEventData(display_, &e.xcookie);
        }
      }
      poll(&fd, 1, 20);
    }
  }

  Display* display_;
  int opcode_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<uint32_t> last_click_{0};
  std::atomic<uint32_t> last_key_{0};
  std::atomic<uint64_t> count_{0};
};

// Steady time in the server's ms (both CLOCK_MONOTONIC).
double ServerMs(Steady::time_point t) { return Ms(t.time_since_epoch()); }

}  // namespace

int main() {
  auto input = InputServices::Create();
  auto clock = Clock::Create();
  RunState status;
  RepeatCount count;
  count.Set(1);
  GuiThread gui;
  auto hooks =
      HookFacility::Create([&gui](std::function<void()> task) { gui.Post(std::move(task)); });
  auto hm2 = gui.Call([&] { return hooks->NewHookSet(); });
  gui.Call([&] {
    hm2->set_key_callback([&](const HookEvent& e) {
      if (e.message_name == kKeyUp && e.key_code == 123) status.RequestStop();
      return true;
    });
    hm2->HookKeyboard();
    return 0;
  });

  const auto dir =
      std::filesystem::temp_directory_path() / ("quillimo-stop-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::printf("stop latency: F12 released (XTest) -> run over\n");
  std::printf("%8s %5s %10s %10s %10s %14s %8s\n", "pause", "runs", "median ms", "max ms",
              "unfinished", "baseline ms", "ratio");
  for (int pause_ms : {100, 1000, 10000}) {
    const std::string path = (dir / ("pause" + std::to_string(pause_ms) + ".txt")).string();
    // An entry after the pause that must never be replayed (F24: no key on
    // the default map, so even a replay would type nothing).
    std::ofstream(path) << "[[\"EK\", \"key up\", [135, \"F24\"], " << pause_ms << "]]";
    const int runs = pause_ms >= 10000 ? 5 : 15;
    std::vector<double> latencies;
    std::vector<double> baseline;
    int unfinished = 0;
    for (int r = 0; r < runs; ++r) {
      status.Set(kStatusReady);
      ThreadClass worker(RunHost{status, count, *input, *clock, nullptr}, path);
      const auto started = Steady::now();
      worker.Start();
      // Stop somewhere inside the pause.
      const auto into = std::chrono::milliseconds(std::min(pause_ms / 2, 300));
      std::this_thread::sleep_until(started + into);
      const auto released = Steady::now();
      input->keybd_event(123, 0, 0, 0);
      input->keybd_event(123, 0, KEYEVENTF_KEYUP, 0);
      worker.Join();
      const auto ended = Steady::now();
      latencies.push_back(Ms(ended - released));
      baseline.push_back(pause_ms - Ms(released - started));
      if (status.Get() != kStatusFinished) ++unfinished;
    }
    std::sort(latencies.begin(), latencies.end());
    std::sort(baseline.begin(), baseline.end());
    const double median = latencies[latencies.size() / 2];
    const double base = baseline[baseline.size() / 2];
    std::printf("%7.1fs %5d %10.3f %10.3f %10d %14.1f %8.5f\n", pause_ms / 1000.0, runs, median,
                latencies.back(), unfinished, base, median / base);
  }

  // Endless, no pauses: the worker injects as fast as the server takes it,
  // and the stop comes as a user's key through XTest does: from a client that
  // starts, connects and types (xdotool), timed from its start.
  {
    const std::string path = (dir / "flood.txt").string();
    std::ofstream(path) << "[[\"EM\", \"mouse left down\", [5, 5], 0],"
                           " [\"EM\", \"mouse left up\", [5, 5], 0]]";
    ClickWatcher watcher;
    RepeatCount endless;
    endless.Set(0);
    const auto type_stop = [] {
      const auto started = Steady::now();
      if (std::system("xdotool key F12") != 0) std::fprintf(stderr, "xdotool failed\n");
      return started;
    };
    std::printf(
        "endless run of clicks at 0 ms, F12 typed by xdotool after 300 ms (ms from its "
        "start):\n");
    std::printf("%-24s %5s %16s %16s\n", "", "runs", "F12 at server", "last click");
    const int runs = 10;
    std::vector<double> key_ms, click_ms, rates;
    for (int r = 0; r < runs; ++r) {
      const auto started = type_stop();
      key_ms.push_back(watcher.LastKeyAfterQuiet(std::chrono::milliseconds(100)) -
                       ServerMs(started));
    }
    std::sort(key_ms.begin(), key_ms.end());
    std::printf("%-24s %5d %16.1f %16s\n", "idle (baseline)", runs, key_ms[runs / 2], "-");
    key_ms.clear();
    for (int r = 0; r < runs; ++r) {
      status.Set(kStatusReady);
      ThreadClass worker(RunHost{status, endless, *input, *clock, nullptr}, path);
      const uint64_t seen = watcher.count();
      worker.Start();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      rates.push_back(static_cast<double>(watcher.count() - seen) / 2 / 0.3);
      const auto started = type_stop();
      worker.Join();
      click_ms.push_back(watcher.LastClickAfterQuiet(std::chrono::milliseconds(200)) -
                         ServerMs(started));
      key_ms.push_back(watcher.last_key() - ServerMs(started));
    }
    std::sort(key_ms.begin(), key_ms.end());
    std::sort(click_ms.begin(), click_ms.end());
    std::sort(rates.begin(), rates.end());
    std::printf("%-24s %5d %16.1f %16.1f\n", "during the run, median", runs, key_ms[runs / 2],
                click_ms[runs / 2]);
    std::printf("%-24s %5d %16.1f %16.1f\n", "during the run, max", runs, key_ms.back(),
                click_ms.back());
    std::printf("clicks a second during the run (median): %.0f\n", rates[runs / 2]);
  }
  std::filesystem::remove_all(dir);

  const double before = CpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const double used = CpuSeconds() - before;
  std::printf("idle with the hotkey hook installed: %.4f s CPU in 5 s (%.3f%%)\n", used,
              used / 5 * 100);
  gui.Call([&] {
    hm2->UnhookKeyboard();
    hm2.reset();
    return 0;
  });
  return 0;
}
