#include "platform/fake/fake_platform.h"

#include <gtest/gtest.h>

namespace quillimo {
namespace {

TEST(FakeClockTest, WaitRunsDueActionsAndWakesOnStop) {
  FakeClock clock;
  FakeStop stop;
  std::vector<double> seen;
  clock.At(clock.start() + std::chrono::milliseconds(30),
           [&] { seen.push_back(clock.ElapsedMs()); });
  clock.At(clock.start() + std::chrono::milliseconds(70), [&] { stop.Stop(); });
  EXPECT_TRUE(clock.WaitUntil(clock.start() + std::chrono::milliseconds(50), &stop));
  EXPECT_EQ(seen, std::vector<double>{30});
  EXPECT_EQ(clock.ElapsedMs(), 50);
  // The stop lands at 70 ms: the wait ends there, not at its deadline.
  EXPECT_FALSE(clock.WaitUntil(clock.start() + std::chrono::seconds(5), &stop));
  EXPECT_EQ(clock.ElapsedMs(), 70);
}

TEST(FakeHookFacilityTest, InFlightEventsArriveAtSyncInOrder) {
  FakeHookFacility hooks;
  auto set = hooks.NewHookSet();
  std::vector<std::string> got;
  set->set_mouse_callback([&](const HookEvent& e) {
    got.push_back(e.message_name);
    return true;
  });
  set->set_key_callback([&](const HookEvent& e) {
    got.push_back(e.key_name);
    return true;
  });
  hooks.Feed(FakeHookFacility::Mouse(kMouseLeftDown, 1));  // not hooked yet: dropped
  set->HookMouse();
  set->HookKeyboard();
  hooks.FeedInFlight(FakeHookFacility::Mouse(kMouseLeftUp, 2));
  hooks.FeedInFlight(FakeHookFacility::Key(kKeyDown, 65, 3));
  EXPECT_TRUE(got.empty());
  hooks.Sync();
  EXPECT_EQ(got, (std::vector<std::string>{kMouseLeftUp, "A"}));
}

TEST(FakeHookFacilityTest, ACallbackThatDestroysASetStopsDeliveryToIt) {
  // As the recorder's stop does: the first set's callback destroys the
  // second; the event in hand must not reach the destroyed one.
  FakeHookFacility hooks;
  auto first = hooks.NewHookSet();
  auto second = hooks.NewHookSet();
  int first_calls = 0, second_calls = 0;
  first->set_key_callback([&](const HookEvent&) {
    ++first_calls;
    second.reset();
    return true;
  });
  second->set_key_callback([&](const HookEvent&) {
    ++second_calls;
    return true;
  });
  first->HookKeyboard();
  second->HookKeyboard();
  hooks.Feed(FakeHookFacility::Key(kKeyDown, 65, 1));
  EXPECT_EQ(first_calls, 1);
  EXPECT_EQ(second_calls, 0);
  // A set made by a callback sees the next event, not the one in hand.
  std::unique_ptr<HookSet> made;
  int made_calls = 0;
  first->set_key_callback([&](const HookEvent&) {
    if (!made) {
      made = hooks.NewHookSet();
      made->set_key_callback([&](const HookEvent&) {
        ++made_calls;
        return true;
      });
      made->HookKeyboard();
    }
    return true;
  });
  hooks.Feed(FakeHookFacility::Key(kKeyUp, 65, 2));
  EXPECT_EQ(made_calls, 0);
  hooks.Feed(FakeHookFacility::Key(kKeyDown, 66, 3));
  EXPECT_EQ(made_calls, 1);
  EXPECT_EQ(hooks.Sync(), 3u);  // the event clock: the last event's time
}

}  // namespace
}  // namespace quillimo
