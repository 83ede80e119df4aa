#include "app/single_run.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "platform/fake/fake_platform.h"
#include "script/script.h"
#include "tests/unit/test_support.h"

namespace quillimo {
namespace {

using Calls = std::vector<std::string>;

TEST(ParseTimesTest, Table) {
  const std::pair<const char*, int> table[] = {{"3", 3},
                                               {" 3 ", 3},
                                               {"+3", 3},
                                               {"-1", -1},
                                               {"0", 0},
                                               {"x", 1},
                                               {"2.5", 1},
                                               {"", 1},
                                               {"3x", 1},
                                               {"- 3", 1},
                                               {"\t7\n", 7},
                                               {"+", 1},
                                               {"007", 7},
                                               {"99999999999", INT_MAX},
                                               {"-99999999999", INT_MIN},
                                               {"2147483647", INT_MAX},
                                               {"123456789012345678901234567890", INT_MAX}};
  for (auto [text, times] : table) EXPECT_EQ(ParseTimes(text), times) << '"' << text << '"';
}

TEST(FormatArgumentLineTest, QuotesEveryArgumentSoBlanksShow) {
  EXPECT_EQ(FormatArgumentLine({"./quillimo", "my script.txt", "3"}),
            "['./quillimo', 'my script.txt', '3']");
  EXPECT_EQ(FormatArgumentLine({"q", "it's\\"}), R"(['q', 'it\'s\\'])");
}

class SingleRunTest : public testing::Test {
 protected:
  std::string Write(const std::string& text) {
    auto path = (dir_ / "s.txt").string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  bool Run(const std::string& path, int times, const StopSource* stop = nullptr) {
    return SingleRun(
        path, times,
        [this]() -> InputServices& {
          ++input_requests_;
          return input_;
        },
        clock_, stop);
  }

  ScopedTempDir temp_;
  std::filesystem::path dir_ = temp_.path();
  FakeClock clock_;
  FakeInput input_{&clock_};
  int input_requests_ = 0;
};

TEST_F(SingleRunTest, PassCounts) {
  const std::string path =
      Write(R"([["EK", "key down", [65, "A"], 100], ["EK", "key up", [65, "A"], 50]])");
  for (auto [times, presses] : {std::pair{1, 1}, {3, 3}, {0, 0}, {-1, 0}}) {
    input_.clear();
    EXPECT_TRUE(Run(path, times));
    EXPECT_EQ(input_.calls().size(), 2u * presses) << times;
  }
  // No pass asks for no display.
  EXPECT_EQ(input_requests_, 2);
}

TEST_F(SingleRunTest, EmptyScriptEndsAtOnceWithoutInput) {
  EXPECT_TRUE(Run(Write("[]"), 1000));
  EXPECT_EQ(input_requests_, 0);
  EXPECT_EQ(clock_.ElapsedMs(), 0);
}

TEST_F(SingleRunTest, MissingOrBadFileThrowsBeforeAnyInput) {
  EXPECT_THROW(Run((dir_ / "missing.txt").string(), 1), ScriptError);
  EXPECT_THROW(Run(Write("[[\"EK\", "), 1), ScriptError);
  EXPECT_EQ(input_requests_, 0);
}

TEST_F(SingleRunTest, FailureReleasesWhatTheScriptHeld) {
  const std::string path = Write(R"([
    ["EK", "key down", [160, "Lshift"], 10],
    ["EM", "mouse left down", [40, 50], 10],
    ["EK", "key down", [65, "A"], 10],
    ["EK", "key down", "oops", 10]])");
  try {
    Run(path, 2);
    FAIL() << "no failure";
  } catch (const ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("entry 4"), std::string::npos) << e.what();
  }
  EXPECT_EQ(input_.calls(), (Calls{"keybd_event 16 down", "SetCursorPos 40 50",
                                   "mouse_event 0x0002", "keybd_event 65 down", "keybd_event 65 up",
                                   "mouse_event 0x0004", "keybd_event 16 up"}));
}

TEST_F(SingleRunTest, AReplayThatEndsWithAPressLetsGoOfIt) {
  const std::string path = Write(R"([["EK", "key down", [65, "A"], 10],
    ["EM", "mouse right down", [7, 8], 10], ["EK", "key down", [161], 10]])");
  EXPECT_TRUE(Run(path, 1));
  EXPECT_EQ(input_.timed_calls(),
            (Calls{"10ms keybd_event 65 down", "20ms SetCursorPos 7 8", "20ms mouse_event 0x0008",
                   "30ms keybd_event 16 down", "30ms keybd_event 16 up", "30ms mouse_event 0x0010",
                   "30ms keybd_event 65 up"}));
}

TEST_F(SingleRunTest, InterruptionDuringAPauseReleasesAndReportsIt) {
  const std::string path =
      Write(R"([["EK", "key down", [17], 10], ["EK", "key up", [17], 60000]])");
  FakeStop stop;
  clock_.At(clock_.start() + std::chrono::seconds(2), [&] { stop.Stop(); });
  EXPECT_FALSE(Run(path, 1, &stop));
  EXPECT_EQ(input_.timed_calls(), (Calls{"10ms keybd_event 17 down", "2000ms keybd_event 17 up"}));
}

}  // namespace
}  // namespace quillimo
