#include "session/own_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/fake/fake_platform.h"

namespace quillimo {
namespace {

using std::chrono::milliseconds;

TEST(OwnKeyReleasesTest, EachReleaseSentIsTakenOnceAndNotForEver) {
  constexpr int kF8 = 119, kF9 = 120;
  struct Sent {
    int vk;
    bool up;
  };
  struct Take {
    int vk;
    bool ours;
  };
  struct Case {
    const char* name;
    std::vector<Sent> sent;
    Duration later;  // between the last sent and the takes
    std::vector<Take> takes;
  };
  const Case cases[] = {
      {"one release, taken once", {{kF8, false}, {kF8, true}}, {}, {{kF8, true}, {kF8, false}}},
      {"a press is no release", {{kF8, false}}, {}, {{kF8, false}}},
      {"each key its own", {{kF9, true}}, {}, {{kF8, false}, {kF9, true}}},
      {"as many as were sent",
       {{kF8, true}, {kF8, true}},
       {},
       {{kF8, true}, {kF8, true}, {kF8, false}}},
      {"still in hand at the end of the wait", {{kF8, true}}, OwnKeyReleases::kWait, {{kF8, true}}},
      // One the hooks never brought (a refused injection) does not take
      // another program's a while later.
      {"gone after it", {{kF8, true}}, OwnKeyReleases::kWait + milliseconds(1), {{kF8, false}}},
      {"codes outside the keys", {{kF8, true}}, {}, {{-1, false}, {256, false}, {kF8, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimePoint now{};
    FakeInput target;
    OwnKeyReleases own(target, [&now] { return now; });
    std::vector<std::string> expected_calls;
    for (const Sent& s : c.sent) {
      own.keybd_event(static_cast<uint8_t>(s.vk), 0, s.up ? KEYEVENTF_KEYUP : 0, 0);
      expected_calls.push_back("keybd_event " + std::to_string(s.vk) + (s.up ? " up" : " down"));
    }
    EXPECT_EQ(target.calls(), expected_calls);  // passed on as they are
    now += c.later;
    for (const Take& t : c.takes) EXPECT_EQ(own.Take(t.vk), t.ours) << t.vk;
  }
}

}  // namespace
}  // namespace quillimo
