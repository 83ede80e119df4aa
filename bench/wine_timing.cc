// Replay timing of the Windows build, run under wine: the player on each of
// the Windows waiting primitives (high-resolution timer, timeBeginPeriod(1)
// timer, plain Sleep) against a naive player that Sleeps each delay, plus
// the stop latency of each primitive. Prints figures; asserts nothing.
//
//   tests/win32/wine_run.sh build/windows/bench/wine_timing.exe [ENTRIES]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/input.h"
#include "platform/win32/win32_clock.h"
#include "playback/player.h"
#include "script/script.h"
// Last: its macros would rewrite the flag names input.h declares.
#include <windows.h>

namespace quillimo {
namespace {

using Ms = std::chrono::duration<double, std::milli>;

// Pauses as recordings have them: a few ms between the halves of a click or
// a key, tens between actions.
constexpr int kDelays[] = {1, 2, 3, 5, 8, 13, 16, 21, 34};

// Notes when each injection happened; injects nothing.
class TimedInput : public InputServices {
 public:
  explicit TimedInput(Clock& clock) : clock_(clock) {}
  void SetCursorPos(int, int) override {}
  Point GetCursorPos() override { return {}; }
  void mouse_event(uint32_t, int, int, uint32_t, uintptr_t) override {}
  void keybd_event(uint8_t, uint8_t, uint32_t, uintptr_t) override {
    times.push_back(clock_.Now());
  }
  std::vector<TimePoint> times;

 private:
  Clock& clock_;
};

struct Figures {
  double median, p99, max, drift;
};

Figures Summarise(std::vector<double> errors) {
  const double drift = errors.back();
  std::sort(errors.begin(), errors.end());
  auto at = [&](double q) { return errors[static_cast<size_t>(q * (errors.size() - 1))]; };
  return {at(0.5), at(0.99), errors.back(), drift};
}

// Lateness of each injection against its schedule: the first injection
// plus the delays after it.
std::vector<double> Lateness(const std::vector<TimePoint>& times, const std::vector<int>& delays) {
  std::vector<double> errors;
  double due_ms = 0;
  for (size_t i = 1; i < times.size(); ++i) {
    due_ms += delays[i];
    errors.push_back(Ms(times[i] - times[0]).count() - due_ms);
  }
  return errors;
}

std::vector<int> Delays(int entries) {
  std::vector<int> delays;
  for (int i = 0; i < entries; ++i) delays.push_back(kDelays[i % std::size(kDelays)]);
  return delays;
}

Figures PlayerFigures(Clock& clock, const std::vector<int>& delays) {
  std::string json = "[";
  for (size_t i = 0; i < delays.size(); ++i) {
    if (i > 0) json += ",";
    json += std::string("[\"EK\", \"key ") + (i % 2 == 0 ? "down" : "up") + "\", [65, \"A\"], " +
            std::to_string(delays[i]) + "]";
  }
  json += "]";
  const Script script = ParseScript(json, "bench");
  TimedInput input(clock);
  Player player(input, clock, nullptr);
  player.PlayPass(script);
  return Summarise(Lateness(input.times, delays));
}

// What a player without a schedule does: Sleep(delay), inject, repeat.
Figures NaiveSleepFigures(Clock& clock, const std::vector<int>& delays) {
  std::vector<TimePoint> times;
  for (int delay : delays) {
    Sleep(static_cast<DWORD>(delay));
    times.push_back(clock.Now());
  }
  return Summarise(Lateness(times, delays));
}

class FlagStop : public StopSource {
 public:
  bool StopRequestedLocked() const override { return stopped; }
  bool stopped = false;
};

// From the stop request to the wait's return, for a wait far from its end.
Figures StopLatency(Clock& clock, int samples) {
  std::vector<double> latencies;
  for (int i = 0; i < samples; ++i) {
    FlagStop stop;
    std::atomic<int64_t> requested_ns = 0;
    std::thread stopper([&] {
      Sleep(static_cast<DWORD>(3 + i % 7));
      requested_ns = clock.Now().time_since_epoch().count();
      {
        std::lock_guard lock(stop.mutex());
        stop.stopped = true;
      }
      stop.NotifyStop();
    });
    clock.WaitUntil(clock.Now() + std::chrono::hours(1), &stop);
    const int64_t woke = clock.Now().time_since_epoch().count();
    stopper.join();
    latencies.push_back((woke - requested_ns) / 1e6);
  }
  Figures f = Summarise(latencies);
  f.drift = 0;
  return f;
}

void Row(const char* name, const Figures& f, bool drift = true) {
  std::printf("  %-34s median %7.3f ms   p99 %7.3f ms   max %7.3f ms", name, f.median, f.p99,
              f.max);
  if (drift) std::printf("   drift at end %8.3f ms", f.drift);
  std::printf("\n");
}

}  // namespace
}  // namespace quillimo

int main(int argc, char** argv) {
  using namespace quillimo;
  const int entries = argc > 1 ? std::max(10, std::atoi(argv[1])) : 400;
  const std::vector<int> delays = Delays(entries);
  double total_ms = 0;
  for (int d : delays) total_ms += d;

  std::printf("wine_timing: %d entries, delays cycling 1-34 ms (%.1f s a run)\n", entries,
              total_ms / 1000);
  std::printf("Clock::Create() uses the %s here.\n\n", WaitPrimitiveName(BestWaitPrimitive()));

  std::printf("schedule error of each replayed entry (late > 0):\n");
  const WaitPrimitive primitives[] = {WaitPrimitive::kHighResolutionTimer,
                                      WaitPrimitive::kPeriodTimer, WaitPrimitive::kSleep};
  Figures best{};
  for (WaitPrimitive p : primitives) {
    auto clock = NewWin32Clock(p);
    if (!clock) {
      std::printf("  %-34s refused on this system\n", WaitPrimitiveName(p));
      continue;
    }
    const Figures f = PlayerFigures(*clock, delays);
    if (p == WaitPrimitive::kHighResolutionTimer) best = f;
    Row((std::string("player, ") + WaitPrimitiveName(p)).c_str(), f);
  }
  auto clock = Clock::Create();
  const Figures naive = NaiveSleepFigures(*clock, delays);
  Row("naive Sleep(delay) player", naive);
  if (best.max > 0) {
    std::printf("  ratio naive/high-resolution: median %.1fx, |drift| %.0fx\n",
                naive.median / std::max(best.median, 1e-3),
                std::abs(naive.drift) / std::max(std::abs(best.drift), 1e-3));
  }

  std::printf("\nstop latency (request -> wait returns), a wait of an hour cut short:\n");
  for (WaitPrimitive p : primitives) {
    if (auto c = NewWin32Clock(p)) Row(WaitPrimitiveName(p), StopLatency(*c, 40), false);
  }

  std::printf(
      "\nWhat this shows under wine, and what it does not:\n"
      "- wine runs all three waits on Linux timers, so they wake about equally late here\n"
      "  (compare the rows: the spread is this machine's load, not the primitive), and\n"
      "  timeBeginPeriod changes nothing.\n"
      "- It does show that the player keeps to absolute deadlines (no drift) where the naive\n"
      "  player adds each wake-up's overshoot and the injection time to the next pause,\n"
      "  and that a stop wakes every primitive at once (the event set by NotifyStop).\n"
      "- It does not show Windows' own granularity: Sleep and plain timers there round up to\n"
      "  the system tick, 15.6 ms by default (the naive player would drift by about 8 ms an\n"
      "  entry), timeBeginPeriod(1) brings that to about 1 ms, and Windows 11 ignores it for\n"
      "  processes whose windows are hidden; the high-resolution timer keeps well under a\n"
      "  millisecond regardless. Measure on Windows for those figures.\n");
  return 0;
}
