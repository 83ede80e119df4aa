// Stop latency: a run waits in a long pause; the stop key (F12) is released
// through XTest; the hotkey hook writes "breaked" on the GUI thread and the
// run ends. Timed from the release to the worker's end, for pauses of 0.1 s,
// 1 s and 10 s, next to the baseline of a stop that is only looked at when
// the pause runs out. Then the CPU used over 5 s with the hotkey hook
// installed and nothing happening. Prints figures.
//
//   stop_latency_bench            (DISPLAY must name an X server)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "bench/gui_thread.h"
#include "platform/hooks.h"
#include "platform/input.h"
#include "playback/run.h"
#include "state/status_text.h"

namespace {

using namespace quillimo;
using Steady = std::chrono::steady_clock;

double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double CpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
  auto input = InputServices::Create();
  auto clock = Clock::Create();
  StatusText status;
  RepeatCount count;
  count.Set(1);
  GuiThread gui;
  auto hooks =
      HookFacility::Create([&gui](std::function<void()> task) { gui.Post(std::move(task)); });
  auto hm2 = gui.Call([&] { return hooks->NewHookSet(); });
  gui.Call([&] {
    hm2->set_key_callback([&](const HookEvent& e) {
      if (e.message_name == kKeyUp && e.key_code == 123) status.Set(kStatusBreaked);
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
