#include "session/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/fake/fake_platform.h"
#include "script/utf8_path.h"
#include "tests/unit/test_support.h"

namespace quillimo {
namespace {

namespace fs = std::filesystem;
using Fake = FakeHookFacility;

constexpr int kF8 = 119;

// One view of the session: what it heard, in order.
class Heard : public SessionListener {
 public:
  void OnStatus(const std::string& text) override { events.push_back("status " + text); }
  void OnRecording(bool recording) override {
    events.push_back(recording ? "recording" : "not recording");
  }
  void OnStopHint(bool shown) override { events.push_back(shown ? "hint" : "no hint"); }
  void OnScripts(const std::vector<std::string>& names, int selection) override {
    events.push_back("scripts " + std::to_string(names.size()) + " " + std::to_string(selection));
  }
  std::vector<std::string> events;
  std::function<void()> on_status;
};

// A pass pressing and releasing A, 100 ms.
constexpr char kTap[] = R"([["EK", "key down", [65, "A"], 50], ["EK", "key up", [65, "A"], 50]])";

class SessionTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_);
    std::ofstream(folder_ / "0314_0905.txt", std::ios::binary) << kTap;
  }
  void Make(SessionListener* first, OptionsStore store = {}) {
    auto clock = std::make_unique<FakeClock>();
    clock_ = clock.get();
    auto input = std::make_unique<FakeInput>(clock.get());
    input_ = input.get();
    SessionPlatform platform{std::move(clock), std::move(input), [this](Dispatcher dispatch) {
                               auto hooks = std::make_unique<Fake>(std::move(dispatch));
                               hooks_ = hooks.get();
                               return hooks;
                             }};
    session_ = std::make_unique<Session>(
        std::move(platform), std::move(store), PathToUtf8(folder_),
        [this](std::function<void()> task) {
          std::lock_guard lock(mutex_);
          posted_.push_back(std::move(task));
        },
        first);
  }
  // The event loop: runs what was posted until nothing is busy.
  void Settle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      std::vector<std::function<void()>> tasks;
      {
        std::lock_guard lock(mutex_);
        tasks.swap(posted_);
      }
      for (auto& task : tasks) task();
      if (tasks.empty() && !session_->state().IsBusy()) return;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the session never settled";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void Release(int vk) { hooks_->Feed(Fake::Key(kKeyUp, vk, ++hook_ms_)); }

  ScopedTempDir temp_;
  fs::path folder_ = temp_.path() / "scripts";
  FakeClock* clock_ = nullptr;
  FakeInput* input_ = nullptr;
  Fake* hooks_ = nullptr;
  uint32_t hook_ms_ = 1000;
  std::mutex mutex_;
  std::vector<std::function<void()>> posted_;
  std::unique_ptr<Session> session_;
};

TEST_F(SessionTest, EveryListenerHearsTheRunAndOneRemovedHearsNothingMore) {
  Heard window, tray, editor;
  Make(&window);
  Settle();
  // The first listener heard the start; the others come later.
  EXPECT_EQ(window.events, (std::vector<std::string>{"scripts 1 0"}));
  session_->AddListener(&tray);
  session_->AddListener(&editor);
  session_->AddListener(&tray);  // once only
  session_->RemoveListener(&editor);

  Release(kF8);
  Settle();
  // A run's statuses come through the event loop, each as the state is
  // when it is shown: both views hear the same, in the same order.
  const std::vector<std::string> heard(window.events.begin() + 1, window.events.end());
  EXPECT_EQ(tray.events, heard);
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[1], "hint");
  EXPECT_TRUE(heard[0] == "status 0314_0905.txt runing.." || heard[0] == "status finished")
      << heard[0];
  EXPECT_EQ(heard[2], "status finished");
  EXPECT_EQ(heard[3], "no hint");
  EXPECT_TRUE(editor.events.empty());
  EXPECT_EQ(session_->state().phase(), RunPhase::kIdle);
  EXPECT_EQ(input_->calls().size(), 2u);
}

TEST_F(SessionTest, AListenerRemovedWhileTheOthersAreToldIsNotToldAfterwards) {
  // The first to hear a status closes the second (a view that goes away
  // on what it hears).
  Heard closer, closed;
  Make(nullptr);
  session_->AddListener(&closer);
  session_->AddListener(&closed);
  struct Closer : SessionListener {
    Session* session;
    SessionListener* other;
    void OnStatus(const std::string&) override { session->RemoveListener(other); }
  } closing;
  closing.session = session_.get();
  closing.other = &closed;
  session_->RemoveListener(&closer);
  session_->AddListener(&closing);
  session_->RemoveListener(&closed);
  session_->AddListener(&closed);  // after `closing`, so told after it
  session_->state().Set("ready..");
  EXPECT_TRUE(closed.events.empty());
}

TEST_F(SessionTest, ANoteThatReadsLikeARunLeavesTheSessionIdle) {
  // A failure that names a folder "recorded" (or a file "runing") is a note:
  // the session stays idle, and the start key and the record button work.
  Heard window;
  Make(&window, OptionsStore{[] { return Options{}; },
                             [](const Options&) {
                               return std::string("options not saved: /home/me/recorded is full");
                             }});
  Settle();
  Options moves;
  moves.record_moves = true;
  session_->SetOptions(moves);
  EXPECT_EQ(session_->state().Get(), "options not saved: /home/me/recorded is full");
  EXPECT_FALSE(session_->state().IsBusy());
  Release(kF8);
  Settle();
  EXPECT_EQ(session_->state().Get(), "finished");
  EXPECT_EQ(input_->calls().size(), 2u);
  session_->ToggleRecording();
  EXPECT_TRUE(session_->recording());
  EXPECT_EQ(session_->state().Get(), "0 actions recorded");
}

TEST_F(SessionTest, AStopInAPauseEndsTheRunBeforeItsNextEntry) {
  // A script long enough to be stopped in its pause.
  std::ofstream(folder_ / "0314_0905.txt", std::ios::binary)
      << R"([["EK", "key down", [65, "A"], 100000], ["EK", "key up", [65, "A"], 50]])";
  Heard window;
  Make(&window);
  Settle();
  // The stop comes in the script's pause, while the run is playing.
  RunPhase phase_then = RunPhase::kIdle;
  RunProgress progress_then;
  clock_->At(clock_->start() + std::chrono::milliseconds(50), [&] {
    phase_then = session_->state().phase();
    progress_then = session_->progress();
    session_->RequestStop();
  });
  Release(kF8);
  Settle();
  EXPECT_EQ(phase_then, RunPhase::kPlaying);
  EXPECT_EQ(progress_then.pass, 1);
  EXPECT_EQ(progress_then.left, Duration(std::chrono::milliseconds(100050 - 50)));
  EXPECT_EQ(session_->state().phase(), RunPhase::kIdle);
  EXPECT_EQ(session_->state().Get(), "finished");
  EXPECT_TRUE(input_->calls().empty());  // stopped before the press
}

}  // namespace
}  // namespace quillimo
