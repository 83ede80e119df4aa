// The windowless replay's player over the real clock and X11 backend, with
// each event's times taken on the way: the deadline it waited for, when the
// wait returned, and when the injection call (XTest and its flush) returned.
// replay_timing_bench.py sets these beside the server's time stamp of the
// same event, which splits each event's lateness into the wait's overshoot,
// the injection call, and the time until the server handled it.
//
//   traced_replay SCRIPT [--speed F] [--slack NS] [--spin-us N]
//
// Other ways to wait, measured beside the clock's own: --spin-us sleeps on
// the condition variable to N microseconds before the deadline and spins the
// rest (0: sleeps to the deadline, as the clock did before it spun);
// --slack sets the thread's timer slack (Linux's default is 50 us).
//
// Prints a line per injected event: "deadline woke sent", nanoseconds of
// CLOCK_MONOTONIC (the X server stamps events with the same clock, in ms);
// then "# cpu MS", the process's CPU time.
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/input.h"
#include "playback/player.h"
#include "script/script.h"

namespace quillimo {
namespace {

struct Trace {
  Duration deadline{};
  Duration woke{};
  Duration sent{};
};

// Nothing stops it; but a stop source makes the wait the one a windowless
// replay does (on the condition variable, which a signal can wake).
class NeverStop : public StopSource {
 public:
  bool StopRequestedLocked() const override { return false; }
};

class TracingClock : public Clock {
 public:
  // `spin` < 0: the clock's own wait.
  TracingClock(Clock& real, Duration spin) : real_(real), spin_(spin) {}
  TimePoint Now() override { return real_.Now(); }
  bool WaitUntil(TimePoint deadline, const StopSource* stop) override {
    bool ended =
        spin_ < Duration::zero() ? real_.WaitUntil(deadline, stop) : SleepThenSpin(deadline, stop);
    deadline_ = deadline.time_since_epoch();
    woke_ = real_.Now().time_since_epoch();
    return ended;
  }
  Duration deadline_{};
  Duration woke_{};

 private:
  bool SleepThenSpin(TimePoint deadline, const StopSource* stop) {
    {
      std::unique_lock lock(stop->mutex());
      if (stop->condition().wait_until(lock, deadline - spin_,
                                       [stop] { return stop->StopRequestedLocked(); })) {
        return false;
      }
    }
    while (real_.Now() < deadline) {
    }
    return true;
  }

  Clock& real_;
  Duration spin_;
};

class TracingInput : public InputServices {
 public:
  TracingInput(InputServices& real, TracingClock& clock, std::vector<Trace>& out)
      : real_(real), clock_(clock), out_(out) {}
  void SetCursorPos(int x, int y) override {
    real_.SetCursorPos(x, y);
    Log();
  }
  Point GetCursorPos() override { return real_.GetCursorPos(); }
  void mouse_event(uint32_t flags, int dx, int dy, uint32_t data, uintptr_t extra) override {
    real_.mouse_event(flags, dx, dy, data, extra);
    Log();
  }
  void keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t extra) override {
    real_.keybd_event(vk, scan, flags, extra);
    Log();
  }
  bool DistinguishesRightAlt() const override { return real_.DistinguishesRightAlt(); }

 private:
  // Kept in memory and printed at the end: the replay itself does no I/O.
  void Log() {
    out_.push_back({clock_.deadline_, clock_.woke_, clock_.Now().time_since_epoch()});
    // An event whose deadline had passed is injected without a wait: 0.
    clock_.deadline_ = clock_.woke_ = Duration::zero();
  }
  InputServices& real_;
  TracingClock& clock_;
  std::vector<Trace>& out_;
};

int Main(int argc, char** argv) {
  PlaySettings settings;
  Duration spin = Duration(-1);
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--speed") {
      settings.speed = std::atof(argv[i + 1]);
    } else if (flag == "--slack") {
      prctl(PR_SET_TIMERSLACK, std::strtoul(argv[i + 1], nullptr, 10));
    } else if (flag == "--spin-us") {
      spin = std::chrono::microseconds(std::atoi(argv[i + 1]));
    } else {
      argc = 0;
    }
  }
  if (argc < 2 || argc % 2 != 0) {
    std::cerr << "usage: traced_replay SCRIPT [--speed F] [--slack NS] [--spin-us N]\n";
    return 2;
  }
  const Script script = ReadScript(argv[1]);
  auto clock = Clock::Create();
  auto input = InputServices::Create();
  std::vector<Trace> traces;
  traces.reserve(script.entries.size() + 16);
  TracingClock tracing_clock(*clock, spin);
  TracingInput tracing_input(*input, tracing_clock, traces);
  NeverStop never;
  Player player(tracing_input, tracing_clock, &never, settings);
  player.PlayPass(script);
  player.ReleaseHeld();
  for (const Trace& t : traces) {
    std::printf("%lld %lld %lld\n", static_cast<long long>(t.deadline.count()),
                static_cast<long long>(t.woke.count()), static_cast<long long>(t.sent.count()));
  }
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("# cpu %.1f\n", (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
  return 0;
}

}  // namespace
}  // namespace quillimo

int main(int argc, char** argv) {
  try {
    return quillimo::Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}
