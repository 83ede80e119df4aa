// Recorder cost: (1) time per recorded event on the GUI thread, the
// recorder's callback fed directly (fake hooks, the status label left out);
// (2) a burst of 10,000 XTest key events recorded through the real X11 hook
// facility with a GUI-thread stand-in, counting what arrived. Prints figures.
//
//   recorder_bench [BURST]        (DISPLAY must name an X server for part 2)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench/gui_thread.h"
#include "platform/fake/fake_platform.h"
#include "platform/hooks.h"
#include "platform/input.h"
#include "recording/recorder.h"
#include "state/run_state.h"

namespace {

using namespace quillimo;
using Steady = std::chrono::steady_clock;

RecorderView NoView() {
  return RecorderView{[](bool) {}, [] {}, [] { return std::string("/dev/null/x"); }, nullptr,
                      nullptr};
}

void PerEventCost() {
  RunState status;
  FakeHookFacility hooks;
  auto hm = hooks.NewHookSet();
  auto hm2 = hooks.NewHookSet();
  FakeInput cursor;
  Recorder recorder(status, hooks, *hm, *hm2, cursor, NoView());
  recorder.OnBtrecordButton();
  constexpr int kEvents = 200000;
  std::vector<HookEvent> events;
  events.reserve(kEvents);
  for (int i = 0; i < kEvents; ++i) {
    events.push_back(i % 4 < 2 ? FakeHookFacility::Key(i % 2 ? kKeyUp : kKeyDown, 65, i)
                               : FakeHookFacility::Mouse(i % 2 ? kMouseLeftUp : kMouseLeftDown, i));
  }
  const auto start = Steady::now();
  for (HookEvent& e : events) hooks.Feed(std::move(e));
  const double us = std::chrono::duration<double, std::micro>(Steady::now() - start).count();
  std::printf(
      "per recorded event on the GUI thread: %.3f us (%d events; goal <= 20 us; "
      "label repaint not included)\n",
      us / kEvents, kEvents);
  std::printf("  recorded %zu entries, status \"%s\"\n", recorder.record().size(),
              status.Get().c_str());
}

void Burst(int taps) {
  auto input = InputServices::Create();
  RunState status;
  GuiThread gui;
  auto hooks = HookFacility::Create([&gui](std::function<void()> t) { gui.Post(std::move(t)); });
  auto hm = gui.Call([&] { return hooks->NewHookSet(); });
  auto hm2 = gui.Call([&] { return hooks->NewHookSet(); });
  auto recorder = gui.Call([&] {
    auto r = std::make_unique<Recorder>(status, *hooks, *hm, *hm2, *input, NoView());
    r->OnBtrecordButton();
    return r;
  });
  const auto start = Steady::now();
  for (int i = 0; i < taps; ++i) {
    input->keybd_event('A', 0, 0, 0);
    input->keybd_event('A', 0, KEYEVENTF_KEYUP, 0);
  }
  const auto injected = Steady::now();
  const size_t got = gui.Call([&] {
    hooks->Sync();
    return recorder->record().size();
  });
  const auto done = Steady::now();
  std::printf(
      "burst: %d events injected in %.1f ms, %zu recorded (%zu lost), all in hand "
      "%.1f ms after the last\n",
      2 * taps, std::chrono::duration<double, std::milli>(injected - start).count(), got,
      2 * static_cast<size_t>(taps) - got,
      std::chrono::duration<double, std::milli>(done - injected).count());
  gui.Call([&] {
    hm->UnhookMouse();
    hm->UnhookKeyboard();
    recorder.reset();
    hm.reset();
    hm2.reset();
    return 0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  PerEventCost();
  if (std::getenv("DISPLAY") != nullptr) Burst(argc > 1 ? std::atoi(argv[1]) / 2 : 5000);
  return 0;
}
