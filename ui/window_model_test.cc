#include "ui/window_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/fake/fake_platform.h"
#include "platform/keys.h"
#include "recording/journal.h"
#include "script/library.h"
#include "script/utf8_path.h"
#include "session/hotkeys.h"
#include "tests/unit/test_support.h"

namespace quillimo {
namespace {

namespace fs = std::filesystem;
using Fake = FakeHookFacility;
using std::chrono::milliseconds;

constexpr int kF3 = 114, kF8 = 119, kF9 = 120, kF12 = 123;

// What the window would show, and its event loop: posted tasks wait until
// the test runs them, as they would wait for the GUI thread.
class RecordingView : public WindowView {
 public:
  void ShowStatus(const std::string& text) override { statuses.push_back(text); }
  void ShowRecording(bool recording) override { this->recording = recording; }
  void ShowStopHint(bool shown) override { stop_hints.push_back(shown); }
  void ShowScripts(const std::vector<std::string>& names, int selection) override {
    scripts = names;
    this->selection = selection;
  }
  void ShowHotkeys(int start, int stop, const std::string& start_code,
                   const std::string& stop_code) override {
    hotkeys = {start, stop};
    codes = {start_code, stop_code};
  }
  void ShowLanguage(const std::string& language) override { languages.push_back(language); }
  void ShowRefusal(const std::string& reason) override { refusals.push_back(reason); }
  void ShowPointerNotRecorded(const std::string& device) override {
    pointers_told.push_back(device);
  }
  void Changed() override { ++changes; }
  void Post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
  }
  // Runs what was posted up to now; returns how many tasks ran.
  size_t RunPosted() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(posted_);
    }
    for (auto& task : tasks) task();
    return tasks.size();
  }

  std::vector<std::string> statuses;
  bool recording = false;
  std::vector<bool> stop_hints;
  std::vector<std::string> scripts;
  int selection = -2;
  std::pair<int, int> hotkeys{-1, -1};
  std::pair<std::string, std::string> codes;
  std::vector<std::string> languages;
  std::vector<std::string> refusals;
  std::vector<std::string> pointers_told;
  int changes = 0;

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> posted_;
};

// A pass pressing and releasing A.
constexpr char kTap[] = R"([["EK", "key down", [65, "A"], 50], ["EK", "key up", [65, "A"], 50]])";

class WindowModelTest : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder_); }

  void WriteScript(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  // The window's construction, on the fake platform; with `backends`, the
  // model makes its input itself, a FakeInput per backend made (`made_`),
  // except for the names in `refused_`.
  void Make(Options saved = {}, std::vector<std::string> backends = {}, std::string forced = "") {
    auto clock = std::make_unique<FakeClock>();
    clock_ = clock.get();
    std::unique_ptr<FakeInput> input;
    if (backends.empty()) {
      input = std::make_unique<FakeInput>(clock_);
      input_ = input.get();
    }
    FramePlatform platform{std::move(clock), std::move(input), [this](Dispatcher dispatch) {
                             auto hooks = std::make_unique<Fake>(std::move(dispatch));
                             hooks->set_notice(hooks_notice_);
                             hooks_ = hooks.get();
                             return hooks;
                           }};
    platform.forced_language = forced_language_;
    if (!backends.empty()) {
      platform.backends = std::move(backends);
      platform.forced_backend = std::move(forced);
      platform.session_backends = session_backends_;
      platform.make_input = [this](const std::string& name) -> std::unique_ptr<InputServices> {
        if (std::count(refused_.begin(), refused_.end(), name) > 0) {
          throw std::runtime_error("no access to /dev/" + name);
        }
        made_.push_back(name);
        auto made = std::make_unique<FakeInput>(clock_);
        input_ = made.get();
        if (on_call_) made->set_on_call(on_call_);
        return made;
      };
    }
    model_ = std::make_unique<WindowModel>(view_, std::move(platform),
                                           OptionsStore{[saved] { return saved; },
                                                        [this](const Options& o) {
                                                          saves_.push_back(o);
                                                          return save_failure_;
                                                        }},
                                           PathToUtf8(folder_));
  }
  // A key released on the desktop, through the event loop.
  void Release(int vk) {
    hooks_->Feed(Fake::Key(kKeyUp, vk, ++hook_ms_));
    while (view_.RunPosted() > 0) {
    }
  }
  void Tap(int vk) {
    hooks_->Feed(Fake::Key(kKeyDown, vk, hook_ms_ += 100));
    Release(vk);
  }
  // Runs the event loop until no run is busy (the worker waits on the
  // virtual clock, so a run ends at once in real time).
  void WaitIdle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (model_->status().IsBusy() || view_.RunPosted() > 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the run never ended";
      std::this_thread::sleep_for(milliseconds(1));
    }
  }
  // The recovery runs beside the window's start; its result comes through
  // the event loop.
  void WaitForScripts(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (view_.scripts.size() < count && std::chrono::steady_clock::now() < deadline) {
      view_.RunPosted();
      std::this_thread::sleep_for(milliseconds(1));
    }
  }
  // The desktop's echo of what a run sends: each key comes back to the hooks
  // marked injected (or, through a compositor, as what may be), here once
  // the run has ended (as the release a script ends with does, a moment
  // after it was sent).
  void EchoKeys(bool through_compositor = false) {
    input_->set_on_call([this, through_compositor](const std::string& call) {
      std::istringstream in(call);
      std::string word, how;
      int vk = 0;
      if (!(in >> word >> vk >> how) || word != "keybd_event") return;
      HookEvent e = Fake::Key(how == "up" ? kKeyUp : kKeyDown, vk, 7000);
      e.injected = !through_compositor;
      e.may_be_injected = through_compositor;
      std::lock_guard lock(echo_mutex_);
      echoes_.push_back(e);
    });
  }
  // WaitIdle, then the echoes, and again while they start something: at
  // most `rounds` times, so that a run that starts itself comes to an end.
  void WaitIdleEchoed(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) {
      WaitIdle();
      std::vector<HookEvent> echoes;
      {
        std::lock_guard lock(echo_mutex_);
        echoes.swap(echoes_);
      }
      if (echoes.empty()) return;
      for (const HookEvent& e : echoes) hooks_->Feed(e);
    }
    WaitIdle();
  }
  size_t Presses(int vk) const {
    const std::string down = "keybd_event " + std::to_string(vk) + " down";
    size_t n = 0;
    for (const auto& call : input_->calls()) n += call == down;
    return n;
  }

  ScopedTempDir temp_;
  fs::path folder_ = temp_.path() / "scripts";
  RecordingView view_;
  std::vector<Options> saves_;
  std::string save_failure_;  // what a save returns
  FakeClock* clock_ = nullptr;
  FakeInput* input_ = nullptr;
  Fake* hooks_ = nullptr;
  uint32_t hook_ms_ = 5000;
  std::string hooks_notice_;
  std::vector<std::string> made_;
  std::vector<std::string> refused_;
  std::vector<std::string> session_backends_;
  std::string forced_language_;  // --lang
  std::function<void(const std::string&)> on_call_;
  std::mutex echo_mutex_;
  std::vector<HookEvent> echoes_;
  std::unique_ptr<WindowModel> model_;
};

TEST_F(WindowModelTest, StartsWithTheNewestScriptSelectedAndTheDefaultKeys) {
  WriteScript("0101_000000.txt", kTap);
  WriteScript("0314_090500.txt", kTap);
  Make();
  EXPECT_EQ(view_.scripts, (std::vector<std::string>{"0314_090500.txt", "0101_000000.txt"}));
  EXPECT_EQ(view_.selection, 0);
  EXPECT_EQ(view_.hotkeys, (std::pair{kDefaultStartChoice, kDefaultStopChoice}));
  EXPECT_EQ(view_.codes, (std::pair<std::string, std::string>{"119", "123"}));
  EXPECT_EQ(model_->repeat_count(), 1);
  EXPECT_TRUE(saves_.empty());  // nothing written while every option is at its default

  // F8 plays the selected script once; another selection plays that one.
  Release(kF8);
  WaitIdle();
  // The worker's texts are shown as the status stands when the window
  // gets to them.
  EXPECT_EQ(view_.statuses.back(), "finished");
  EXPECT_EQ(view_.stop_hints, (std::vector<bool>{true, false}));
  model_->OnScriptChoice(1);
  EXPECT_EQ(model_->get_script_path(), (fs::current_path() / folder_ / "0101_000000.txt").string());
  model_->OnScriptChoice(-1);
  model_->OnRunButton();
  EXPECT_EQ(view_.statuses.back(), "script not found, please record first!");
}

TEST_F(WindowModelTest, TheCountFieldDecidesThePasses) {
  WriteScript("0314_090500.txt", kTap);
  Make();
  struct Case {
    const char* typed;  // nullptr: set with the arrows
    int arrows;
    size_t passes;
  } cases[] = {
      {"3", 0, 3}, {" +2", 0, 2},   {"two", 0, 2},  // no number: the count stays
      {"", 0, 2},  {nullptr, 4, 4}, {"1", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "arrows");
    if (c.typed) {
      model_->OnRepeatText(c.typed);
    } else {
      model_->OnRepeatCount(c.arrows);
    }
    input_->clear();
    model_->OnRunButton();
    WaitIdle();
    EXPECT_EQ(Presses('A'), c.passes);
    EXPECT_EQ(view_.statuses.back(), "finished");
  }
}

TEST_F(WindowModelTest, CountZeroRunsUntilTheStopKey) {
  WriteScript("0314_090500.txt", kTap);
  Make();
  model_->OnRepeatText("0");
  // The stop key is released during the eleventh pass; the worker waits
  // there until the window has handled it.
  std::promise<void> handled;
  clock_->At(clock_->start() + milliseconds(1020), [&] {
    hooks_->Feed(Fake::Key(kKeyUp, kF12, 9000));
    handled.get_future().wait();
  });
  model_->OnRunButton();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (model_->status().Get() != "breaked") {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    view_.RunPosted();
    std::this_thread::sleep_for(milliseconds(1));
  }
  handled.set_value();
  WaitIdle();
  EXPECT_EQ(Presses('A'), 10u);
  EXPECT_NE(std::find(view_.statuses.begin(), view_.statuses.end(), "breaked"),
            view_.statuses.end());
  EXPECT_EQ(view_.statuses.back(), "finished");
}

TEST_F(WindowModelTest, KeyChoicesStayApartAndTheHotkeysFollowThem) {
  WriteScript("0314_090500.txt", kTap);
  Make();
  // Each step: which choice changes and to what, then what both show.
  struct Step {
    bool start;
    int choice;
    std::pair<int, int> shown;
    std::pair<std::string, std::string> codes;
  } steps[] = {
      {true, 2, {2, 9}, {"116", "123"}},   // F5 to start
      {true, 9, {0, 9}, {"114", "123"}},   // F12 is the stop key: on to F3, wrapping round
      {false, 0, {0, 1}, {"114", "115"}},  // F3 is the start key: on to F4
      {false, 9, {0, 9}, {"114", "123"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.choice));
    if (s.start) {
      model_->OnStartChoice(s.choice);
    } else {
      model_->OnStopChoice(s.choice);
    }
    EXPECT_EQ(view_.hotkeys, s.shown);
    EXPECT_EQ(view_.codes, s.codes);
  }
  // F3 starts now, F8 no longer does.
  Release(kF8);
  EXPECT_FALSE(model_->status().IsBusy());
  Release(kF3);
  WaitIdle();
  EXPECT_EQ(Presses('A'), 1u);

  // A code typed by hand is what the hotkey follows.
  model_->OnStartCodeText("120");
  Release(kF9);
  WaitIdle();
  EXPECT_EQ(Presses('A'), 2u);

  // The record key is kept apart from both, and they from it.
  model_->OnStartChoice(5);
  model_->ChooseRecordKey(0);  // F3: no longer the start key, so it is free
  EXPECT_EQ(model_->options().record_key, kF3);
  model_->ChooseRecordKey(9);  // F12, the stop key: on to F3 again
  EXPECT_EQ(model_->options().record_key, kF3);
  model_->OnStartChoice(0);
  EXPECT_EQ(view_.hotkeys, (std::pair{1, 9}));
  model_->ChooseRecordKey(-1);
  EXPECT_EQ(model_->options().record_key, 0);
  EXPECT_EQ(saves_.size(), 2u);  // F3, then none: the second F3 changed nothing
}

// Started in a folder whose name is not ASCII, with scripts named so.
class WindowModelUtf8Test : public WindowModelTest {
 protected:
  WindowModelUtf8Test() { folder_ = temp_.path() / u8"工作 dir" / "scripts"; }
};

TEST_F(WindowModelUtf8Test, ListsPlaysAndRecordsScriptsBeyondAscii) {
  std::ofstream(folder_ / u8"测试.txt", std::ios::binary) << kTap;
  std::ofstream(folder_ / u8"café.txt", std::ios::binary)
      << R"([["EK", "key down", [66, "B"], 0], ["EK", "key up", [66, "B"], 0]])";
  Make();
  ASSERT_EQ(view_.scripts, (std::vector<std::string>{"测试.txt", "café.txt"}));
  EXPECT_EQ(Utf8ToPath(model_->get_script_path()), fs::current_path() / folder_ / u8"测试.txt");
  Release(kF8);
  WaitIdle();
  EXPECT_EQ(Presses('A'), 1u);
  model_->OnScriptChoice(1);
  model_->OnRunButton();
  WaitIdle();
  EXPECT_EQ(Presses('B'), 1u);

  model_->OnRecordButton();
  Tap('Q');
  // The click on the button that ends it.
  hooks_->FeedInFlight(Fake::Mouse(kMouseLeftDown, hook_ms_ += 500));
  hooks_->FeedInFlight(Fake::Mouse(kMouseLeftUp, hook_ms_ += 80));
  model_->OnRecordButton();
  EXPECT_EQ(model_->status().Get(), "finished");
  ASSERT_EQ(view_.scripts.size(), 3u);
  EXPECT_EQ(view_.selection, 0);
  EXPECT_EQ(LoadScriptNames(folder_),
            (std::vector<std::string>{"测试.txt", "café.txt", view_.scripts[0]}));
  EXPECT_NE(ReadFile(Utf8ToPath(model_->get_script_path())).find("[81, \"Q\"]"), std::string::npos);
}

// A pointer the recording cannot take is told of as a recording begins
// (not before: the hotkeys' keyboard hook knows nothing of pointers), or as
// soon as it is found during one, once for each device in the window's
// life.
TEST_F(WindowModelTest, APointerARecordingCannotSeeIsToldOfOnceWhenItBegins) {
  Make();
  hooks_->set_pointers_not_seen({"Combo Receiver"});
  EXPECT_TRUE(view_.pointers_told.empty());
  for (const char* plugged : {"", "KVM Switch"}) {
    if (*plugged != '\0') hooks_->set_pointers_not_seen({"Combo Receiver", plugged});
    model_->OnRecordButton();
    ASSERT_TRUE(model_->recording());
    Tap('Q');
    model_->OnRecordButton();
  }
  EXPECT_EQ(view_.pointers_told, (std::vector<std::string>{"Combo Receiver", "KVM Switch"}));
  // Found after the recording's start: said with its next action.
  model_->OnRecordButton();
  hooks_->set_pointers_not_seen({"Combo Receiver", "KVM Switch", "Late Receiver"});
  EXPECT_EQ(view_.pointers_told.size(), 2u);
  Tap('Q');
  EXPECT_EQ(view_.pointers_told.back(), "Late Receiver");
  model_->OnRecordButton();
  // The recording itself goes on as before.
  EXPECT_EQ(model_->status().Get(), "finished");
}

TEST_F(WindowModelTest, RecordButtonRecordsListsAndSelectsTheNewScript) {
  WriteScript("0101_000000.txt", kTap);
  Make();
  model_->OnRecordButton();
  EXPECT_TRUE(view_.recording);
  EXPECT_TRUE(model_->recording());
  EXPECT_EQ(view_.selection, -1);
  Tap('Q');
  Tap(kF8);  // the hotkeys are off while recording, so it is recorded
  EXPECT_EQ(model_->status().Get(), "4 actions recorded");
  // The click on the button, still on its way when the button's handler runs.
  hooks_->FeedInFlight(Fake::Mouse(kMouseLeftDown, hook_ms_ += 500));
  hooks_->FeedInFlight(Fake::Mouse(kMouseLeftUp, hook_ms_ += 80));
  model_->OnRecordButton();
  EXPECT_FALSE(view_.recording);
  EXPECT_EQ(model_->status().Get(), "finished");
  ASSERT_EQ(view_.scripts.size(), 2u);
  EXPECT_EQ(view_.scripts[1], "0101_000000.txt");
  EXPECT_EQ(view_.selection, 0);
  EXPECT_EQ(LoadScriptNames(folder_), view_.scripts);

  // F8 plays what was just recorded.
  Release(kF8);
  WaitIdle();
  EXPECT_EQ(Presses('Q'), 1u);
  EXPECT_EQ(Presses(kF8), 1u);
}

TEST_F(WindowModelTest, RecordKeyStartsAndStops) {
  Options saved;
  saved.record_key = kF8;  // now the start key: moves on to F9, and is saved so
  Make(saved);
  EXPECT_EQ(model_->options().record_key, kF9);
  ASSERT_EQ(saves_.size(), 1u);
  EXPECT_EQ(saves_[0].record_key, kF9);

  Tap(kF9);
  EXPECT_TRUE(model_->recording());
  Tap('Q');
  Tap(kF9);
  EXPECT_FALSE(model_->recording());
  ASSERT_EQ(view_.scripts.size(), 1u);
  const std::string saved_text = ReadFile(folder_ / view_.scripts[0]);
  EXPECT_NE(saved_text.find("[81, \"Q\"]"), std::string::npos) << saved_text;
  EXPECT_EQ(saved_text.find("\"F9\""), std::string::npos) << saved_text;
}

TEST_F(WindowModelTest, AKeyARunSentStartsNothing) {
  // Each script ends with a key of the window's that reaches the hooks
  // after the run: the run is not started again, nor a recording.
  struct Case {
    const char* name;
    const char* script;
    int key;  // the script's
    // The keys come back through a compositor that hands them on to
    // XWayland as its own keyboard's (a replay through its virtual keyboard).
    bool through_compositor = false;
  };
  constexpr char kEndsWithF8[] =
      R"([["EK", "key down", [119, "F8"], 50], ["EK", "key up", [119, "F8"], 50]])";
  const Case cases[] = {
      {"the start key's release last", kEndsWithF8, kF8},
      {"the start key left held: let go at the end", R"([["EK", "key down", [119, "F8"], 50]])",
       kF8},
      {"the record key's release last",
       R"([["EK", "key down", [120, "F9"], 50], ["EK", "key up", [120, "F9"], 50]])", kF9},
      {"the start key's release last, through a compositor", kEndsWithF8, kF8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.reset();
    WriteScript("0314_090500.txt", c.script);
    Options saved;
    saved.record_key = kF9;
    Make(saved);
    EchoKeys(c.through_compositor);
    model_->OnRunButton();
    WaitIdleEchoed();
    EXPECT_EQ(Presses(c.key), 1u);
    EXPECT_FALSE(model_->recording());
    EXPECT_EQ(view_.statuses.back(), "finished");

    // Another program's start key, injected as well (xdotool, a test
    // playing the user; or the user's through the compositor), starts a run
    // as ever.
    HookEvent other = Fake::Key(kKeyUp, kF8, 8000);
    other.injected = !c.through_compositor;
    other.may_be_injected = c.through_compositor;
    hooks_->Feed(other);
    WaitIdleEchoed();
    EXPECT_EQ(Presses(c.key), 2u);
    EXPECT_FALSE(model_->recording());
  }
}

TEST_F(WindowModelTest, AScriptThatReleasesTheStopKeyStopsItsRun) {
  WriteScript("0314_090500.txt",
              R"([["EK", "key down", [65, "A"], 50], ["EK", "key up", [65, "A"], 50],
                  ["EK", "key down", [123, "F12"], 50], ["EK", "key up", [123, "F12"], 50]])");
  Make();
  model_->OnRepeatText("0");
  // The release comes back to the hooks, and the run waits in the next
  // pause for the window to have handled it.
  input_->set_on_call([this](const std::string& call) {
    if (call != "keybd_event 123 up") return;
    HookEvent e = Fake::Key(kKeyUp, kF12, 9000);
    e.injected = true;
    view_.Post([this, e] { hooks_->Feed(e); });
  });
  std::promise<void> handled;
  clock_->At(clock_->start() + milliseconds(210), [&] { handled.get_future().wait(); });
  model_->OnRunButton();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool stopped = false;
  while (!(stopped = model_->status().Get() == "breaked") &&
         std::chrono::steady_clock::now() < deadline) {
    view_.RunPosted();
    std::this_thread::sleep_for(milliseconds(1));
  }
  handled.set_value();
  ASSERT_TRUE(stopped) << "the run went on";
  WaitIdle();
  EXPECT_EQ(Presses('A'), 1u);
  EXPECT_NE(std::find(view_.statuses.begin(), view_.statuses.end(), "breaked"),
            view_.statuses.end());
  EXPECT_EQ(view_.statuses.back(), "finished");
}

TEST_F(WindowModelTest, OptionsReachTheRun) {
  WriteScript("0314_090500.txt",
              R"([["EK", "key down", [65, "A"], 400], ["EK", "key up", [65, "A"], 400]])");
  Options fast;
  fast.speed = 4;
  Make(fast);
  model_->OnRunButton();
  WaitIdle();
  EXPECT_EQ(input_->timed_calls(),
            (std::vector<std::string>{"100ms keybd_event 65 down", "200ms keybd_event 65 up"}));
}

TEST_F(WindowModelTest, ThePhysicalOptionReachesTheRunAndTheRecorder) {
  WriteScript("0314_090500.txt", R"([["EK", "key down", [87, "W", 17], 0],
      ["EK", "key up", [87, "W", 17], 5], ["ER", "mouse move relative", [3, -4], 5]])");
  Options physical;
  physical.physical = true;
  Make(physical);
  model_->OnRunButton();
  WaitIdle();
  // By the scan code, held the floor, and the relative motion at its time.
  EXPECT_EQ(input_->timed_calls(), (std::vector<std::string>{"0ms keybd_event 87 down scan 0x11",
                                                             "30ms keybd_event 87 up scan 0x11",
                                                             "30ms mouse_event 0x0001 3 -4"}));
  model_->OnRecordButton();
  EXPECT_TRUE(hooks_->wants_relative_anywhere());
  HookEvent w = Fake::Key(kKeyDown, 87, hook_ms_ += 100);
  w.scan = 0x11;
  hooks_->Feed(w);
  hooks_->set_now_ms(hook_ms_ + 5000);
  model_->Close(false);
  ASSERT_EQ(view_.scripts.size(), 2u);
  EXPECT_NE(ReadFile(folder_ / view_.scripts[0]).find("[87, \"W\", 17]"), std::string::npos);
}

TEST_F(WindowModelTest, InputThePlatformRefusedIsShownWithTheRunsStatus) {
  WriteScript("0314_090500.txt", kTap);
  Make();
  input_->set_on_call([this](const std::string&) { input_->set_refusal("refused: elevated"); });
  model_->OnRunButton();
  WaitIdle();
  EXPECT_EQ(view_.statuses.back(), "finished");
  EXPECT_EQ(view_.refusals, std::vector<std::string>{"refused: elevated"});
}

TEST_F(WindowModelTest, ClosingSavesARecording) {
  Make();
  model_->OnRecordButton();
  Tap('Q');
  hooks_->set_now_ms(hook_ms_ + 5000);
  model_->Close(false);  // long after the last input: nothing is left out
  EXPECT_FALSE(model_->recording());
  ASSERT_EQ(view_.scripts.size(), 1u);
  EXPECT_NE(ReadFile(folder_ / view_.scripts[0]).find("[81, \"Q\"]"), std::string::npos);
  Release(kF8);  // the hotkeys are gone
  EXPECT_FALSE(model_->status().IsBusy());
}

TEST_F(WindowModelTest, ClosingEndsAnEndlessRun) {
  WriteScript("0314_090500.txt", kTap);
  Make();
  model_->OnRepeatText("0");
  model_->OnRunButton();
  EXPECT_TRUE(model_->status().IsBusy());
  model_->Close(false);
  EXPECT_FALSE(model_->status().IsBusy());
}

TEST_F(WindowModelTest, AChosenBackendIsMadeAtOnceAndTheRunsInjectThroughIt) {
  WriteScript("0314_090500.txt", kTap);
  Make({}, {"x11", "wlroots"});
  EXPECT_EQ(made_, std::vector<std::string>{""});  // the session's own
  EXPECT_EQ(model_->backends(), (std::vector<std::string>{"x11", "wlroots"}));
  FakeInput* session = input_;
  Options next = model_->options();
  next.backend = "wlroots";
  model_->SetOptions(next);
  EXPECT_EQ(made_, (std::vector<std::string>{"", "wlroots"}));
  ASSERT_FALSE(saves_.empty());
  EXPECT_EQ(saves_.back().backend, "wlroots");
  // Other options leave it as it is.
  next.speed = 2;
  model_->SetOptions(next);
  EXPECT_EQ(made_.size(), 2u);
  model_->OnRunButton();
  WaitIdle();
  EXPECT_EQ(Presses(65), 1u);
  EXPECT_NE(input_, session);
}

TEST_F(WindowModelTest, ABackendThatCannotBeHadSaysWhyAndEachStartTriesAgain) {
  WriteScript("0314_090500.txt", kTap);
  refused_ = {"uinput"};
  Make({}, {"x11", "uinput"});
  made_.clear();
  Options chosen = model_->options();
  chosen.backend = "uinput";
  model_->SetOptions(chosen);
  // The window says why, and keeps the choice for a fix of access.
  EXPECT_TRUE(made_.empty());
  EXPECT_EQ(model_->status().Get(), "failed: no access to /dev/uinput");
  EXPECT_EQ(model_->options().backend, "uinput");
  model_->OnRunButton();
  EXPECT_FALSE(model_->status().IsBusy());
  EXPECT_EQ(model_->status().Get(), "failed: no access to /dev/uinput");
  refused_.clear();  // access granted
  const size_t shown = view_.statuses.size();
  model_->OnRunButton();
  EXPECT_EQ(view_.statuses.at(shown), "ready..");
  WaitIdle();
  EXPECT_EQ(made_, std::vector<std::string>{"uinput"});
  EXPECT_EQ(Presses(65), 1u);
  EXPECT_EQ(saves_.back().backend, "uinput");
  // Back to another one that fails: the one in force stays.
  refused_ = {"x11"};
  FakeInput* in_force = input_;
  Options next = model_->options();
  next.backend = "x11";
  model_->SetOptions(next);
  EXPECT_EQ(model_->status().Get(), "failed: no access to /dev/x11");
  next.backend = "uinput";
  model_->SetOptions(next);
  EXPECT_EQ(made_.size(), 1u) << "uinput was in force already";
  model_->OnRunButton();
  WaitIdle();
  EXPECT_EQ(input_, in_force);
  EXPECT_EQ(Presses(65), 2u);
}

TEST_F(WindowModelTest, ABackendChosenDuringARunIsMadeForTheNextOne) {
  WriteScript("0314_090500.txt", kTap);
  // The first injection waits until the choice is made.
  std::promise<void> injecting, chosen;
  std::shared_future<void> go = chosen.get_future().share();
  bool first = true;
  on_call_ = [&](const std::string&) {
    if (!std::exchange(first, false)) return;
    injecting.set_value();
    go.wait();
  };
  Make({}, {"x11", "uinput"});
  FakeInput* session = input_;
  model_->OnRunButton();
  injecting.get_future().wait();
  Options next = model_->options();
  next.backend = "uinput";
  model_->SetOptions(next);
  EXPECT_EQ(made_, std::vector<std::string>{""});
  chosen.set_value();
  WaitIdle();
  EXPECT_EQ(session->calls(),
            (std::vector<std::string>{"keybd_event 65 down", "keybd_event 65 up"}));
  model_->OnRunButton();
  WaitIdle();
  EXPECT_EQ(made_, (std::vector<std::string>{"", "uinput"}));
  EXPECT_EQ(Presses(65), 1u);
}

TEST_F(WindowModelTest, ARecordingCutShortIsRecoveredAtTheNextStart) {
  WriteScript("0101_000000.txt", kTap);
  Make();
  model_->OnRecordButton();
  Tap('Q');
  // Gone without a stop, as a killed window is: its journal stays.
  model_.reset();
  ASSERT_TRUE(fs::exists(folder_ / kJournalName));
  Make();
  WaitForScripts(2);
  ASSERT_EQ(view_.scripts.size(), 2u);
  const std::string recovered = view_.scripts[0];
  EXPECT_EQ(model_->status().Get(), "recovered " + recovered);
  EXPECT_EQ(view_.selection, 0);
  EXPECT_FALSE(fs::exists(folder_ / kJournalName));
  // It plays what was recorded.
  model_->OnRunButton();
  WaitIdle();
  EXPECT_EQ(Presses('Q'), 1u);
}

#ifndef _WIN32
// The disk is full for the scripts and for the temporary folder alike.
class FullDiskTest : public WindowModelTest {
 protected:
  void SetUp() override {
    WindowModelTest::SetUp();
    // No temporary folder to fall back on: a file stands where it would be.
    std::ofstream(temp_.path() / "not-a-folder") << "";
    const char* tmpdir = std::getenv("TMPDIR");
    tmpdir_ = tmpdir != nullptr ? std::optional<std::string>(tmpdir) : std::nullopt;
    setenv("TMPDIR", (temp_.path() / "not-a-folder").c_str(), 1);
  }
  void TearDown() override {
    if (tmpdir_) {
      setenv("TMPDIR", tmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  // A recording of Q, in its journal on disk before the disk is full.
  void RecordQ() {
    model_->OnRecordButton();
    Tap('Q');
    for (int i = 0; i < 500 && ReadJournal(ReadFile(folder_ / kJournalName)).entries.size() < 2;
         ++i) {
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
  std::optional<std::string> tmpdir_;
};

TEST_F(FullDiskTest, ARecordingThatCannotBeSavedIsKeptAndARunSavesIt) {
  WriteScript("0101_000000.txt", kTap);
  Make();
  RecordQ();
  {
    FileSizeLimit full(1);
    hooks_->FeedInFlight(Fake::Mouse(kMouseLeftDown, hook_ms_ += 500));
    hooks_->FeedInFlight(Fake::Mouse(kMouseLeftUp, hook_ms_ += 80));
    testing::internal::CaptureStdout();
    model_->OnRecordButton();
    testing::internal::GetCapturedStdout();
  }
  EXPECT_FALSE(model_->recording());
  EXPECT_EQ(model_->unsaved(), 1u);
  EXPECT_EQ(model_->status().Get().rfind("failed: ", 0), 0u) << model_->status().Get();
  EXPECT_NE(model_->status().Get().find("kept in memory, to be saved in " + PathToUtf8(folder_)),
            std::string::npos)
      << model_->status().Get();
  // The list is what is on disk; the script there stays selected.
  EXPECT_EQ(view_.scripts, std::vector<std::string>{"0101_000000.txt"});
  view_.selection = 0;
  model_->OnScriptChoice(0);
  // Room again: a run saves it first, and plays what was selected.
  model_->OnRunButton();
  WaitIdle();
  EXPECT_EQ(model_->unsaved(), 0u);
  EXPECT_EQ(Presses('A'), 1u);
  EXPECT_EQ(Presses('Q'), 0u);
  ASSERT_EQ(view_.scripts.size(), 2u);
  EXPECT_EQ(view_.scripts[view_.selection], "0101_000000.txt");
  EXPECT_NE(ReadFile(folder_ / view_.scripts[0]).find("[81, \"Q\"]"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder_ / kJournalName));
}

TEST_F(FullDiskTest, ACloseNobodyCanAnswerLeavesTheJournalForTheNextStart) {
  Make();
  RecordQ();
  hooks_->set_now_ms(hook_ms_ + 5000);
  {
    // (What it says on standard error is the recorder's test's.)
    FileSizeLimit full(1);
    model_->Close(false);
  }
  EXPECT_EQ(model_->unsaved(), 0u);
  model_.reset();
  Make();
  WaitForScripts(1);
  ASSERT_EQ(view_.scripts.size(), 1u);
  EXPECT_EQ(model_->status().Get(), "recovered " + view_.scripts[0]);
  EXPECT_NE(ReadFile(folder_ / view_.scripts[0]).find("[81, \"Q\"]"), std::string::npos);
}
#endif

TEST_F(WindowModelTest, WhatTheHooksCannotSeeIsSaidAtTheStart) {
  Make();
  EXPECT_EQ(model_->status().Get(), "ready..");
  model_.reset();
  hooks_notice_ = "keys typed in Wayland windows are not seen: the input group";
  Make();
  EXPECT_EQ(model_->status().Get(), hooks_notice_);
  // Not a busy status: the window works as before.
  WriteScript("0314_090500.txt", kTap);
  Make();
  model_->OnRunButton();
  WaitIdle();
  EXPECT_EQ(Presses(65), 1u);
}

#ifndef _WIN32
// Modes are POSIX's; the Windows form is judged by its own tests.
TEST_F(WindowModelTest, AScriptsFolderOthersCanWriteIsNotListedRunOrRecovered) {
  WriteScript("0101_000000.txt", kTap);
  Make();
  model_->OnRecordButton();
  Tap('Q');
  model_.reset();  // killed: its journal stays
  ASSERT_TRUE(fs::exists(folder_ / kJournalName));
  // As a folder another user made in a shared directory is, or one left open.
  fs::permissions(folder_, fs::perms::all);
  Make();
  EXPECT_EQ(view_.scripts, std::vector<std::string>{});
  EXPECT_EQ(view_.selection, -1);
  const std::string said = PathToUtf8(folder_) +
                           ": writable by every user (mode 0777); its scripts are not listed, run "
                           "or recovered";
  EXPECT_EQ(model_->status().Get(), said);
  EXPECT_TRUE(fs::exists(folder_ / kJournalName));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
  // F8 and the start button run nothing and say why; the window goes on.
  Tap(kF8);
  model_->OnRunButton();
  WaitIdle();
  EXPECT_EQ(Presses('A') + Presses('Q'), 0u);
  EXPECT_EQ(model_->status().Get(), said);
  model_->OnRepeatCount(3);
  EXPECT_EQ(model_->repeat_count(), 3);

  // Mended, the next start lists, recovers and runs again.
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  Make();
  WaitForScripts(2);
  EXPECT_EQ(view_.scripts.size(), 2u);
  EXPECT_FALSE(fs::exists(folder_ / kJournalName));
}

TEST_F(WindowModelTest, AScriptOthersCanWriteIsListedButNotRun) {
  WriteScript("0314_090500.txt", kTap);
  fs::permissions(folder_ / "0314_090500.txt", fs::perms::others_write, fs::perm_options::add);
  Make();
  ASSERT_EQ(view_.scripts.size(), 1u);
  model_->OnRunButton();
  WaitIdle();
  EXPECT_EQ(Presses('A'), 0u);
  const std::string status = model_->status().Get();
  EXPECT_EQ(status.rfind(PathToUtf8(folder_ / "0314_090500.txt") + ": writable by every user", 0),
            0u)
      << status;
  EXPECT_TRUE(status.ends_with("; not run")) << status;
}

TEST_F(WindowModelTest, ThePrintedPathHasItsControlCharactersEscaped) {
  const std::string name = "\x1b]0;owned\x07\x1b[2J\nrm -rf ~.txt";
  WriteScript(name, kTap);
  Make();
  testing::internal::CaptureStdout();
  model_->OnRunButton();
  WaitIdle();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, PathToUtf8(fs::current_path() / folder_) +
                         "/\\x1b]0;owned\\x07\\x1b[2J\\x0arm -rf ~.txt\n");
  EXPECT_EQ(Presses('A'), 1u);  // the file itself was opened
}
#endif

TEST_F(WindowModelTest, AFileNamedScriptsIsSaidInTheStatus) {
  fs::remove_all(folder_);
  std::ofstream(folder_) << "notes";
  Make();
  EXPECT_EQ(
      model_->status().Get(),
      PathToUtf8(folder_) + ": is a file, not a folder; no script can be listed or saved there");
  EXPECT_EQ(view_.scripts, std::vector<std::string>{});
  model_->OnRunButton();
  EXPECT_FALSE(model_->status().IsBusy());
}

TEST_F(WindowModelTest, OptionsThatCannotBeSavedAreSaidInTheWindowOnce) {
  save_failure_ = "options: not saved: /ro/quillimo.conf: Read-only file system";
  Make();
  Options next = model_->options();
  next.record_moves = true;
  model_->SetOptions(next);
  EXPECT_EQ(model_->status().Get(), save_failure_);
  next.all_buttons = true;
  model_->SetOptions(next);
  EXPECT_EQ(std::count(view_.statuses.begin(), view_.statuses.end(), save_failure_), 1);
  EXPECT_EQ(saves_.size(), 2u);  // each change is still tried
}

TEST_F(WindowModelTest, TheCommandLinesBackendIsForThisStartAndTheMenusIsKept) {
  struct Case {
    std::string stored, forced;
  };
  for (const Case& c : {Case{"", "uinput"}, Case{"x11", "wlroots"}, Case{"uinput", "uinput"}}) {
    SCOPED_TRACE(c.stored + " " + c.forced);
    saves_.clear();
    made_.clear();
    Options saved;
    saved.backend = c.stored;
    Make(saved, {"x11", "wlroots", "uinput"}, c.forced);
    EXPECT_EQ(made_, std::vector<std::string>{c.forced});
    EXPECT_EQ(model_->options().backend, c.forced);  // the menu shows the one in force
    for (const Options& o : saves_) EXPECT_EQ(o.backend, c.stored);
    // Another option changed: the stored backend stays the kept one.
    Options next = model_->options();
    next.speed = 2;
    model_->SetOptions(next);
    ASSERT_FALSE(saves_.empty());
    EXPECT_EQ(saves_.back().backend, c.stored);
    EXPECT_EQ(saves_.back().speed, 2);
    EXPECT_EQ(made_.size(), 1u);
    // The menu's choice is kept, the session's own too.
    for (const char* chosen : {"x11", "", "wlroots"}) {
      next.backend = chosen;
      model_->SetOptions(next);
      EXPECT_EQ(saves_.back().backend, chosen);
      EXPECT_EQ(made_.back(), chosen);
    }
    model_.reset();
  }
}

TEST_F(WindowModelTest, AKeptBackendThatFailsAtTheStartGivesWayToTheSessionsOwn) {
  WriteScript("0314_090500.txt", kTap);
  refused_ = {"uinput"};
  session_backends_ = {"wlroots", "uinput"};
  Options saved;
  saved.backend = "uinput";
  Make(saved, {"x11", "wlroots", "uinput"});
  EXPECT_EQ(made_, std::vector<std::string>{"wlroots"});
  EXPECT_EQ(model_->status().Get(), "uinput failed, using wlroots: no access to /dev/uinput");
  // The choice is kept for a fix of access, and the runs play meanwhile.
  EXPECT_EQ(model_->options().backend, "uinput");
  for (const Options& o : saves_) EXPECT_EQ(o.backend, "uinput");
  Options next = model_->options();
  next.speed = 2;
  model_->SetOptions(next);
  EXPECT_EQ(model_->status().Get(), "uinput failed, using wlroots: no access to /dev/uinput");
  model_->OnRunButton();
  WaitIdle();
  EXPECT_EQ(Presses(65), 1u);
  EXPECT_EQ(made_, std::vector<std::string>{"wlroots"});
  // Access granted: the next run's start has it.
  refused_.clear();
  model_->OnRunButton();
  WaitIdle();
  EXPECT_EQ(made_, (std::vector<std::string>{"wlroots", "uinput"}));
  EXPECT_EQ(Presses(65), 1u);
}

TEST_F(WindowModelTest, ABackendThatFailsWithNothingToStandInSaysWhy) {
  WriteScript("0314_090500.txt", kTap);
  struct Case {
    std::string stored, forced;
    std::vector<std::string> refused;
    std::string status;
  };
  const Case cases[] = {
      // Asked for on the command line: that one or none.
      {"", "uinput", {"uinput"}, "failed: no access to /dev/uinput"},
      {"x11", "uinput", {"uinput"}, "failed: no access to /dev/uinput"},
      // The session's own cannot be had either.
      {"uinput", "", {"uinput", "x11"}, "failed: no access to /dev/uinput"},
  };
  session_backends_ = {"x11"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored + " " + c.forced);
    made_.clear();
    refused_ = c.refused;
    Options saved;
    saved.backend = c.stored;
    Make(saved, {"x11", "wlroots", "uinput"}, c.forced);
    EXPECT_TRUE(made_.empty());
    EXPECT_EQ(model_->status().Get(), c.status);
    model_->OnRunButton();
    EXPECT_FALSE(model_->status().IsBusy());
    model_.reset();
  }
}

TEST_F(WindowModelTest, TheLanguageIsShownWhenItChangesAndTheCommandLinesIsKept) {
  struct Case {
    std::string stored, forced;
    std::vector<std::string> shown;  // what the view is told, from its start in "zh"
    std::string kept;                // stored after the start
  };
  const Case cases[] = {
      {"zh", "", {}, "zh"},
      {"en", "", {"en"}, "en"},
      {"zh", "en", {"en"}, "en"},
      {"en", "en", {"en"}, "en"},
      // Back to the default, where nothing else differs from it.
      {"en", "zh", {}, "zh"},
  };
  for (const Case& c : cases) {
    view_.languages.clear();
    saves_.clear();
    forced_language_ = c.forced;
    Make(Options{.language = c.stored});
    EXPECT_EQ(view_.languages, c.shown) << c.stored << " " << c.forced;
    EXPECT_EQ(saves_.empty() ? c.stored : saves_.back().language, c.kept)
        << c.stored << " " << c.forced;
    model_.reset();
  }
  // The menu's choice: shown at once, saved, and shown again when it
  // changes back.
  view_.languages.clear();
  forced_language_.clear();
  Make();
  Options next = model_->options();
  next.language = "en";
  model_->SetOptions(next);
  next.language = "zh";
  model_->SetOptions(next);
  EXPECT_EQ(view_.languages, (std::vector<std::string>{"en", "zh"}));
  ASSERT_FALSE(saves_.empty());
  EXPECT_EQ(saves_.back().language, "zh");
}

}  // namespace
}  // namespace quillimo
