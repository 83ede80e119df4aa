// What telling a guardian costs a run: key events through the guardian's
// wrapper to a real guardian process (this program started again in its
// guardian mode, over the same connection a run uses), beside the same
// events with no guardian; the target injects nothing, so the figures are
// the wrapper's and the connection's alone. Prints ns per event; never
// passes or fails.
//
//   guardian_bench [EVENTS]      (default 1000000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "app/guardian_main.h"
#include "platform/guardian.h"
#include "playback/guardian.h"

namespace {

using namespace quillimo;

class NoInput : public InputServices {
 public:
  void SetCursorPos(int, int) override {}
  Point GetCursorPos() override { return {}; }
  void mouse_event(uint32_t, int, int, uint32_t, uintptr_t) override {}
  void keybd_event(uint8_t, uint8_t, uint32_t, uintptr_t) override { ++events; }
  long events = 0;
};

double NsPerEvent(InputServices& input, long events) {
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < events; ++i) {
    input.keybd_event(65, 0, i % 2 == 0 ? 0 : KEYEVENTF_KEYUP, 0);
  }
  const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  return took.count() / static_cast<double>(events);
}

}  // namespace

int main(int argc, char** argv) {
  NoInput none;
  if (argc == 2 && std::string(argv[1]) == kGuardianFlag) return RunGuardian(std::cin, none);
  const long events = argc > 1 ? std::atol(argv[1]) : 1000000;
  // Best of three each: the machine may be shared.
  double bare = 1e18, guarded = 1e18;
  for (int round = 0; round < 3; ++round) {
    bare = std::min(bare, NsPerEvent(none, events));
    std::unique_ptr<GuardianLink> link = StartGuardian();
    if (!link) return 1;
    link->AwaitReady();  // as a run does
    GuardedInput wrapped(none, [&link](std::string_view line) { link->Tell(line); });
    guarded = std::min(guarded, NsPerEvent(wrapped, events));
  }
  std::printf("guardian: %ld key events (presses and releases in turn), best of 3\n", events);
  std::printf("  no guardian:   %8.1f ns an event\n", bare);
  std::printf("  guardian told: %8.1f ns an event (one line a press or release, a send() each)\n",
              guarded);
  std::printf("  cost:          %8.1f ns an event\n", guarded - bare);
  return 0;
}
