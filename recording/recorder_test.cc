#include "recording/recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/fake/fake_platform.h"
#include "platform/keys.h"
#include "script/save.h"
#include "script/utf8_path.h"
#include "tests/unit/test_support.h"

namespace quillimo {
namespace {

namespace fs = std::filesystem;
using Fake = FakeHookFacility;

class RecorderTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "scripts");
    fs::create_directories(dir_ / "fallback");
    hm2->HookKeyboard();  // as after the window's construction
    recorder.set_fallback_folder((dir_ / "fallback").string());
    next_path = (dir_ / "scripts" / "0314_0905.txt").string();
  }
  static std::string Read(const fs::path& p) { return ReadFile(p); }
  // The stop click as X11 delivers it: still in flight when the button
  // handler runs.
  void ClickStopInFlight(uint32_t t) {
    hooks.FeedInFlight(Fake::Mouse(kMouseLeftDown, t));
    hooks.FeedInFlight(Fake::Mouse(kMouseLeftUp, t + 80));
  }
  void Tap(int vk, uint32_t t) {
    hooks.Feed(Fake::Key(kKeyDown, vk, t));
    hooks.Feed(Fake::Key(kKeyUp, vk, t + 100));
  }
  std::string Saved() { return Read(saved_path); }
  // `text` with the line endings scripts are saved with here.
  static std::string Native(std::string text) {
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos;) {
      text.replace(at, 1, NativeNewline());
      at += std::strlen(NativeNewline());
    }
    return text;
  }

  ScopedTempDir temp_;
  fs::path dir_ = temp_.path();
  RunState status;
  Fake hooks;
  std::unique_ptr<HookSet> hm = hooks.NewHookSet();
  std::unique_ptr<HookSet> hm2 = hooks.NewHookSet();
  FakeInput cursor;
  std::string label = "录制";  // as the window shows it
  bool selection_cleared = false;
  std::string next_path;                     // set up with dir_
  std::function<std::string()> name_source;  // when set, each new name
  std::string saved_path;
  int reloads = 0;
  Recorder recorder{
      status,
      hooks,
      *hm,
      *hm2,
      cursor,
      RecorderView{
          [this](bool recording) { label = recording ? "结束" : "录制"; },
          [this] { selection_cleared = true; },
          [this] {
            if (name_source) next_path = name_source();
            saved_path = next_path;
            return next_path;
          },
          [this] { ++reloads; },
          [this](std::function<void()> task) { posted.push_back(std::move(task)); },
          [this](int x, int y) { return x == kFrameX && y == kFrameY; },
          [this] { return std::make_unique<Journal>(JournalPath().string(), 1700000000); }}};
  fs::path JournalPath() const { return dir_ / "scripts" / kJournalName; }
  // Where the window's frame is (its close button).
  static constexpr int kFrameX = 900;
  static constexpr int kFrameY = 5;
  std::vector<std::function<void()>> posted;
  void RunPosted() {
    auto tasks = std::move(posted);
    posted.clear();
    for (auto& t : tasks) t();
  }
};

TEST_F(RecorderTest, StartTurnsHotkeysOffAndShowsZero) {
  recorder.OnBtrecordButton();
  EXPECT_TRUE(recorder.recording());
  EXPECT_FALSE(hm2->keyboard_hooked());
  EXPECT_EQ(label, "结束");
  EXPECT_EQ(status.Get(), "0 actions recorded");
  EXPECT_TRUE(selection_cleared);
}

TEST_F(RecorderTest, ClickAndKeyAreSavedWithoutTheStopClick) {
  recorder.OnBtrecordButton();
  hooks.Feed(Fake::Mouse(kMouseMove, 5000));  // sets the reference time, not recorded
  cursor.set_cursor({512, 384});
  hooks.Feed(Fake::Mouse(kMouseLeftDown, 5300));
  hooks.Feed(Fake::Mouse(kMouseMove, 5350));
  cursor.set_cursor({520, 390});  // where the cursor is at the callback counts
  hooks.Feed(Fake::Mouse(kMouseLeftUp, 5396));
  EXPECT_EQ(status.Get(), "2 actions recorded");
  Tap(VK_LSHIFT, 6000);
  EXPECT_EQ(status.Get(), "4 actions recorded");
  cursor.set_cursor({230, 300});
  ClickStopInFlight(7000);
  recorder.OnBtrecordButton();
  EXPECT_FALSE(recorder.recording());
  EXPECT_TRUE(hm2->keyboard_hooked());
  EXPECT_EQ(label, "录制");
  EXPECT_EQ(status.Get(), "finished");
  EXPECT_EQ(Saved(), Native("[\n"
                            " [\"EM\", \"mouse left down\", [512, 384], 300], \n"
                            " [\"EM\", \"mouse left up\", [520, 390], 96], \n"
                            " [\"EK\", \"key down\", [160, \"Lshift\"], 604], \n"
                            " [\"EK\", \"key up\", [160, \"Lshift\"], 100]\n"
                            "]"));
}

TEST_F(RecorderTest, DelayRules) {
  // A first key event waits a second; a first mouse entry counts from the
  // first mouse event, itself included.
  recorder.OnBtrecordButton();
  Tap('A', 90000);
  ASSERT_EQ(recorder.record().size(), 2u);
  EXPECT_EQ(recorder.record()[0].delay, 1000);
  EXPECT_EQ(recorder.record()[1].delay, 100);
  ClickStopInFlight(91000);
  recorder.OnBtrecordButton();

  recorder.OnBtrecordButton();
  EXPECT_TRUE(recorder.record().empty());  // emptied at start
  hooks.Feed(Fake::Mouse(kMouseRightDown, 42));
  hooks.Feed(Fake::Mouse(kMouseRightUp, 4294967290u));
  hooks.Feed(Fake::Mouse(kMouseMiddleDown, 10));  // the hook clock wrapped round
  ASSERT_EQ(recorder.record().size(), 3u);
  EXPECT_EQ(recorder.record()[0].delay, 0);
  EXPECT_EQ(recorder.record()[1].delay, -48);
  EXPECT_EQ(recorder.record()[2].delay, 16);
  EXPECT_EQ(recorder.record()[2].message, "mouse middle down");
}

TEST_F(RecorderTest, EveryWayOfEndingLeavesItsGestureOut) {
  // The user's input, then the gesture that ends the recording: the file
  // holds the input and nothing of the gesture, whichever way it ended.
  const std::string users = Native(
      "[\n"
      " [\"EM\", \"mouse left down\", [0, 0], 0], \n"
      " [\"EM\", \"mouse left up\", [0, 0], 50], \n"
      " [\"EK\", \"key down\", [81, \"Q\"], 50], \n"
      " [\"EK\", \"key up\", [81, \"Q\"], 100]\n"
      "]");
  struct Case {
    const char* name;
    std::function<void()> end;
  } cases[] = {
      {"a click on the button",
       [&] {
         ClickStopInFlight(1000);
         recorder.OnBtrecordButton();
       }},
      {"Space on the button",
       [&] {
         Tap(VK_SPACE, 1000);
         recorder.OnBtrecordButton();
       }},
      {"Enter, released after the hooks are off",
       [&] {
         hooks.FeedInFlight(Fake::Key(kKeyDown, VK_RETURN, 1000));
         recorder.OnBtrecordButton();
       }},
      {"Alt+F4",
       [&] {
         hooks.Feed(Fake::Key(kKeyDown, VK_LMENU, 1000));
         hooks.FeedInFlight(Fake::Key(kKeyDown, VK_F4, 1200));
         hooks.set_now_ms(1215);
         recorder.StopAndSave(StopGesture::kWindowClose);
       }},
      {"the title bar's close button",
       [&] {
         cursor.set_cursor({kFrameX, kFrameY});
         ClickStopInFlight(1000);
         hooks.set_now_ms(1100);
         recorder.StopAndSave(StopGesture::kWindowClose);
       }},
      {"the tray menu's Exit",
       [&] {
         hooks.FeedInFlight(Fake::Mouse(kMouseRightDown, 1000));
         recorder.MenuOpening();
         hooks.Feed(Fake::Mouse(kMouseRightUp, 1090));
         ClickStopInFlight(4000);  // a while over the menu first
         recorder.StopAndSave(StopGesture::kMenu);
       }},
      {"closed by the window manager on its own, no input",
       [&] {
         hooks.set_now_ms(200 + kCloseGestureRecentMs + 1);
         recorder.StopAndSave(StopGesture::kWindowClose);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    next_path = (dir_ / "scripts" / ("s" + std::to_string(n++) + ".txt")).string();
    cursor.set_cursor({0, 0});
    recorder.OnBtrecordButton();
    hooks.Feed(Fake::Mouse(kMouseLeftDown, 0));
    hooks.Feed(Fake::Mouse(kMouseLeftUp, 50));
    hooks.Feed(Fake::Key(kKeyDown, 'Q', 100));
    hooks.Feed(Fake::Key(kKeyUp, 'Q', 200));
    c.end();
    EXPECT_FALSE(recorder.recording()) << c.name;
    EXPECT_EQ(Saved(), users) << c.name;
    EXPECT_EQ(status.Get(), "finished") << c.name;
    EXPECT_TRUE(hm2->keyboard_hooked()) << c.name;
  }
}

TEST_F(RecorderTest, ACloseWithoutAGestureOfItsOwnKeepsTheLastInput) {
  // Closed right after the user's input by something that is not a gesture
  // of ours (another program, a click the window manager took): all stays.
  struct Case {
    const char* name;
    std::function<void()> last_input;
    size_t kept;
  } cases[] = {
      {"a key", [&] { Tap('Q', 1000); }, 2},
      {"a click in another window",
       [&] {
         cursor.set_cursor({300, 300});
         hooks.Feed(Fake::Mouse(kMouseLeftDown, 1000));
         hooks.Feed(Fake::Mouse(kMouseLeftUp, 1080));
       },
       2},
      {"F4 without Alt", [&] { Tap(VK_F4, 1000); }, 2},
  };
  for (const Case& c : cases) {
    recorder.OnBtrecordButton();
    c.last_input();
    hooks.set_now_ms(1300);
    recorder.StopAndSave(StopGesture::kWindowClose);
    EXPECT_EQ(recorder.record().size(), c.kept) << c.name;
    EXPECT_EQ(status.Get(), "finished") << c.name;
    fs::remove(saved_path);
  }
}

TEST_F(RecorderTest, AMenuOpenedAndDismissedMarksNothingForALaterStop) {
  recorder.OnBtrecordButton();
  hooks.Feed(Fake::Mouse(kMouseRightDown, 0));
  recorder.MenuOpening();
  hooks.Feed(Fake::Mouse(kMouseRightUp, 50));
  Tap('Q', 2000);  // the menu went away; the user typed on
  ClickStopInFlight(3000);
  recorder.OnBtrecordButton();
  EXPECT_EQ(recorder.record().size(), 4u);
  // Not recording: opening the menu does nothing (and asks nothing).
  const int syncs = hooks.sync_calls();
  recorder.MenuOpening();
  EXPECT_EQ(hooks.sync_calls(), syncs);
}

TEST_F(RecorderTest, TheOptionsMenuIsLeftOutAndItsChoiceAppliesAtOnce) {
  recorder.OnBtrecordButton();
  Tap('Q', 100);
  // The right click that opens the menu, its release still on its way as
  // the menu opens; then a choice: its click, also late.
  cursor.set_cursor({300, 200});
  hooks.Feed(Fake::Mouse(kMouseRightDown, 1000));
  hooks.FeedInFlight(Fake::Mouse(kMouseRightUp, 1080));
  recorder.MenuOpening();
  hooks.FeedInFlight(Fake::Mouse(kMouseLeftDown, 2000));
  hooks.FeedInFlight(Fake::Mouse(kMouseLeftUp, 2090));
  recorder.set_options({.moves = true, .physical = true});
  recorder.MenuClosed();
  EXPECT_EQ(recorder.record().size(), 2u);
  EXPECT_EQ(status.Get(), "2 actions recorded");
  // Moves are recorded from now on; physical keys only from the next
  // recording (the hooks took the choice at its start).
  cursor.set_cursor({40, 50});
  hooks.Feed(Fake::Mouse(kMouseMove, 3000));
  HookEvent w = Fake::Key(kKeyDown, 'W', 3500);
  w.scan = 0x11;
  hooks.Feed(w);
  hooks.Feed(Fake::Key(kKeyUp, 'W', 3600));
  ClickStopInFlight(5000);
  recorder.OnBtrecordButton();
  // The time spent in the menu stays a pause before the next entry.
  EXPECT_EQ(Saved(), Native("[\n"
                            " [\"EK\", \"key down\", [81, \"Q\"], 1000], \n"
                            " [\"EK\", \"key up\", [81, \"Q\"], 100], \n"
                            " [\"EM\", \"mouse move\", [40, 50], 2800], \n"
                            " [\"EK\", \"key down\", [87, \"W\"], 500], \n"
                            " [\"EK\", \"key up\", [87, \"W\"], 100]\n"
                            "]"));
  // Not recording: nothing to leave out.
  recorder.MenuClosed();
  EXPECT_EQ(status.Get(), "finished");
}

TEST_F(RecorderTest, NoInputGivesAnEmptyScript) {
  for (auto stop :
       {std::function<void()>([&] { recorder.OnBtrecordButton(); }), std::function<void()>([&] {
          ClickStopInFlight(100);
          recorder.OnBtrecordButton();
        }),
        std::function<void()>([&] { recorder.StopAndSave(StopGesture::kWindowClose); })}) {
    recorder.OnBtrecordButton();
    stop();
    EXPECT_EQ(Saved(), "[]");
    EXPECT_EQ(status.Get(), "finished");
    std::filesystem::remove(saved_path);
  }
}

TEST_F(RecorderTest, RefusedWhileBusy) {
  status.BeginRun();
  ASSERT_TRUE(
      status.StartPlaying(status.break_count(), "0314_0905.txt", 1, Duration{}, TimePoint{}));
  recorder.OnBtrecordButton();
  EXPECT_FALSE(recorder.recording());
  EXPECT_TRUE(hm2->keyboard_hooked());
  EXPECT_EQ(status.Get(), "0314_0905.txt runing..");
  EXPECT_EQ(label, "录制");
}

TEST_F(RecorderTest, FailedSaveKeepsTheRecordingAndTheWindowUsable) {
  next_path = (dir_ / "no-such-folder" / "0314_0905.txt").string();
  recorder.OnBtrecordButton();
  Tap('Q', 100);
  ClickStopInFlight(500);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  recorder.OnBtrecordButton();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("record errors\n"), std::string::npos);
  EXPECT_NE(err.find("0314_0905.txt"), std::string::npos) << err;
  EXPECT_FALSE(recorder.recording());
  EXPECT_TRUE(hm2->keyboard_hooked());
  EXPECT_EQ(label, "录制");
  // The entries are in the fallback file, whose path was printed and shown;
  // the list is read again from disk, where the new name is not.
  ASSERT_FALSE(recorder.fallback_path().empty());
  EXPECT_EQ(status.Get(), "failed, kept in " + recorder.fallback_path());
  EXPECT_FALSE(status.IsBusy());
  EXPECT_EQ(reloads, 1);
  EXPECT_NE(out.find(recorder.fallback_path()), std::string::npos);
  const std::string kept = Read(recorder.fallback_path());
  EXPECT_NE(kept.find("[\"EK\", \"key down\", [81, \"Q\"], 1000]"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("mouse"), std::string::npos) << kept;
  // And a new recording can start at once.
  recorder.OnBtrecordButton();
  EXPECT_TRUE(recorder.recording());
}

TEST_F(RecorderTest, ANameTakenWhileSavingGivesWayToTheNextName) {
  // Another window saved under the chosen name first: the recording goes
  // under the next name, and the other file stays as it was.
  const fs::path taken = dir_ / "scripts" / "0314_0905.txt";
  std::ofstream(taken) << "[]";
  const std::vector<fs::path> names = {taken, dir_ / "scripts" / "0314_090507.txt"};
  size_t asked = 0;
  Recorder other{status,
                 hooks,
                 *hm,
                 *hm2,
                 cursor,
                 RecorderView{[](bool) {}, [] {}, [&] { return names.at(asked++).string(); }, [] {},
                              nullptr, nullptr, nullptr}};
  other.OnBtrecordButton();
  Tap('Q', 100);
  ClickStopInFlight(500);
  other.OnBtrecordButton();
  EXPECT_EQ(asked, 2u);
  EXPECT_EQ(Read(taken), "[]");
  EXPECT_NE(Read(names[1]).find("[81, \"Q\"]"), std::string::npos);
  EXPECT_EQ(status.Get(), "finished");
}

TEST_F(RecorderTest, AJournalHoldsTheRecordingUntilItIsSaved) {
  recorder.OnBtrecordButton();
  Tap('Q', 100);
  hooks.Feed(Fake::Mouse(kMouseRightDown, 300));
  // A kill now leaves the journal, which holds what a stop would save.
  {
    // (Its writer runs on: wait for it.)
    for (int i = 0; i < 1000 && ReadJournal(Read(JournalPath())).entries.size() < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const JournalContents journal = ReadJournal(Read(JournalPath()));
    EXPECT_EQ(journal.entries,
              std::vector<ScriptEntry>(recorder.record().begin(), recorder.record().end()));
  }
  ClickStopInFlight(1000);
  recorder.OnBtrecordButton();
  EXPECT_NE(Saved().find("[81, \"Q\"]"), std::string::npos);
  EXPECT_FALSE(fs::exists(JournalPath()));
}

TEST_F(RecorderTest, WithEveryOptionOffMovesAndWheelAmountsAreNotKept) {
  recorder.OnBtrecordButton();
  cursor.set_cursor({10, 20});
  hooks.Feed(Fake::Mouse(kMouseMove, 100));
  HookEvent wheel = Fake::Mouse(kMouseWheel, 150);
  wheel.wheel_delta = -120;
  hooks.Feed(wheel);
  ClickStopInFlight(1000);
  recorder.OnBtrecordButton();
  EXPECT_EQ(Saved(), Native("[\n [\"EM\", \"mouse wheel\", [10, 20], 50]\n]"));
}

TEST_F(RecorderTest, MovesAreThinnedToTheSampleIntervalAndToRealMoves) {
  recorder.set_options({.moves = true, .all_buttons = true});
  recorder.OnBtrecordButton();
  // A 1000 Hz mouse: a move every millisecond, the cursor one pixel on each.
  for (uint32_t t = 1000; t < 1035; ++t) {
    cursor.set_cursor({static_cast<int>(t - 1000), 5});
    hooks.Feed(Fake::Mouse(kMouseMove, t));
  }
  // Then the cursor stands still while moves come (a jittery sensor).
  for (uint32_t t = 1035; t < 1060; ++t) hooks.Feed(Fake::Mouse(kMouseMove, t));
  cursor.set_cursor({40, 5});
  hooks.Feed(Fake::Mouse(kMouseLeftDown, 1061));
  HookEvent wheel = Fake::Mouse(kMouseHWheel, 1070);
  wheel.wheel_delta = 240;
  hooks.Feed(wheel);
  ASSERT_EQ(recorder.record().size(), 7u);
  std::vector<std::pair<int64_t, int64_t>> moves;
  for (const ScriptEntry& e : recorder.record()) {
    if (e.message == kMouseMove) moves.push_back({e.a, e.delay});
  }
  // One every 10 ms (x = 0, 10, 20, 30, then 34 where it stopped); none
  // while it stood still.
  EXPECT_EQ(moves, (std::vector<std::pair<int64_t, int64_t>>{
                       {0, 0}, {10, 10}, {20, 10}, {30, 10}, {34, 10}}));
  EXPECT_EQ(recorder.record()[5].message, kMouseLeftDown);
  EXPECT_EQ(recorder.record()[5].delay, 21);
  EXPECT_EQ(recorder.record()[6].amount, 240);
  ClickStopInFlight(2000);
  recorder.OnBtrecordButton();
  EXPECT_NE(Saved().find("[\"EM\", \"mouse hwheel\", [40, 5, 240], 9]"), std::string::npos)
      << Saved();
  // Options are taken at the start: off again, the next recording has no moves.
  recorder.set_options({});
  recorder.OnBtrecordButton();
  hooks.Feed(Fake::Mouse(kMouseMove, 3000));
  EXPECT_TRUE(recorder.record().empty());
}

TEST_F(RecorderTest, PhysicalKeepsScanCodesAndTheMousesOwnMotionSummed) {
  auto key = [](const char* message, int vk, int scan, uint32_t t) {
    HookEvent e = Fake::Key(message, vk, t);
    e.scan = scan;
    return e;
  };
  auto motion = [](int dx, int dy, uint32_t t) {
    HookEvent e = Fake::Mouse(kMouseMoveRelative, t);
    e.dx = dx;
    e.dy = dy;
    return e;
  };
  // Without the option: the codes alone, no motion, and nothing asked for.
  recorder.OnBtrecordButton();
  EXPECT_FALSE(hm->wants_relative());
  hooks.Feed(motion(5, 5, 900));
  hooks.Feed(key(kKeyDown, 87, 0x11, 1000));
  ASSERT_EQ(recorder.record().size(), 1u);
  EXPECT_EQ(WriteEntry(recorder.record()[0]), R"(["EK", "key down", [87, "W"], 1000])");
  ClickStopInFlight(2000);
  recorder.OnBtrecordButton();

  next_path = (dir_ / "scripts" / "0314_0906.txt").string();
  recorder.set_options({.physical = true});
  recorder.OnBtrecordButton();
  EXPECT_TRUE(hm->wants_relative());
  hooks.Feed(key(kKeyDown, 87, 0x11, 3000));
  // A 1000 Hz mouse: one count right a millisecond, for 25 ms.
  // Each with the move the sources send after it (not recorded here).
  for (uint32_t t = 3001; t <= 3025; ++t) {
    hooks.Feed(motion(1, t % 2 == 0 ? -1 : 0, t));
    hooks.Feed(Fake::Mouse(kMouseMove, t));
  }
  hooks.Feed(key(kKeyUp, 87, 0x11, 3030));
  hooks.Feed(key(kKeyDown, 39, 0xE04D, 3040));
  std::vector<std::string> lines;
  for (const ScriptEntry& e : recorder.record()) lines.push_back(WriteEntry(e));
  // Summed over 10 ms; what is left when the key comes goes first, at the
  // time of its last motion.
  EXPECT_EQ(lines, (std::vector<std::string>{R"(["EK", "key down", [87, "W", 17], 1000])",
                                             R"(["ER", "mouse move relative", [1, 0], 1])",
                                             R"(["ER", "mouse move relative", [10, -5], 10])",
                                             R"(["ER", "mouse move relative", [10, -5], 10])",
                                             R"(["ER", "mouse move relative", [4, -2], 4])",
                                             R"(["EK", "key up", [87, "W", 17], 5])",
                                             R"(["EK", "key down", [39, "Right", 57421], 10])"}));
  ClickStopInFlight(4000);
  recorder.OnBtrecordButton();
  EXPECT_NE(Saved().find(R"(["EK", "key down", [87, "W", 17], 1000])"), std::string::npos);
}

TEST_F(RecorderTest, AnEventsOwnPositionWinsOverALaterLookAtTheCursor) {
  recorder.OnBtrecordButton();
  cursor.set_cursor({300, 300});  // moved on since the press
  HookEvent press = Fake::Mouse(kMouseLeftDown, 100);
  press.has_position = true;
  press.x = 81;
  press.y = 30;
  hooks.Feed(press);
  hooks.Feed(Fake::Mouse(kMouseLeftUp, 200));  // no position of its own: the cursor's
  ASSERT_EQ(recorder.record().size(), 2u);
  EXPECT_EQ(recorder.record()[0].a, 81);
  EXPECT_EQ(recorder.record()[0].b, 30);
  EXPECT_EQ(recorder.record()[1].a, 300);
  EXPECT_EQ(recorder.record()[1].b, 300);
}

TEST_F(RecorderTest, TheRecordKeyStopsAndLeavesItselfOut) {
  recorder.set_options({.record_key = VK_F9});
  recorder.OnBtrecordButton();
  Tap('Q', 100);
  hooks.Feed(Fake::Key(kKeyDown, VK_F9, 500));
  hooks.Feed(Fake::Key(kKeyDown, VK_F9, 530));  // auto-repeat
  hooks.Feed(Fake::Key(kKeyUp, VK_F9, 560));
  EXPECT_TRUE(recorder.recording()) << "stopped inside the hook callback";
  Tap('W', 570);  // typed before the posted stop ran: the user's, kept
  RunPosted();
  EXPECT_FALSE(recorder.recording());
  EXPECT_EQ(status.Get(), "finished");
  const std::string saved = Saved();
  EXPECT_EQ(saved.find("F9"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[81, \"Q\"]"), std::string::npos) << saved;
  // W waits from the Q before it, across the record key's gesture.
  EXPECT_NE(saved.find("[\"EK\", \"key down\", [87, \"W\"], 370]"), std::string::npos) << saved;
  EXPECT_TRUE(hm2->keyboard_hooked());
}

TEST_F(RecorderTest, AFallbackFolderBeyondAsciiKeepsTheRecording) {
  // The temporary folder of a Windows user named 张三.
  const fs::path fallback = dir_ / u8"张三" / "Temp";
  fs::create_directories(fallback);
  recorder.set_fallback_folder(PathToUtf8(fallback));
  next_path = PathToUtf8(dir_ / u8"工作" / "0314_0905.txt");  // no such folder
  recorder.OnBtrecordButton();
  Tap('Q', 100);
  ClickStopInFlight(500);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  recorder.OnBtrecordButton();
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(next_path), std::string::npos) << err;
  ASSERT_FALSE(recorder.fallback_path().empty()) << err;
  EXPECT_EQ(Utf8ToPath(recorder.fallback_path()).parent_path(), fallback);
  EXPECT_NE(Read(Utf8ToPath(recorder.fallback_path())).find("[81, \"Q\"]"), std::string::npos);
}

// A finished recording whose save fails everywhere (its folder and the
// fallback folder) stays in memory, with its journal, until a save works.
class UnsavedRecordingTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    recorder.set_fallback_folder((dir_ / "no-fallback").string());
    // Saves fail while the folder is not there; each save takes a new name.
    name_source = [this] { return (Folder() / ("s" + std::to_string(++names) + ".txt")).string(); };
  }
  fs::path Folder() const { return dir_ / "later"; }
  void Writable() { fs::create_directories(Folder()); }
  // Records a tap of `vk` and stops with the button.
  void RecordTap(int vk, uint32_t t) {
    recorder.OnBtrecordButton();
    Tap(vk, t);
    ClickStopInFlight(t + 500);
    Quietly([&] { recorder.OnBtrecordButton(); });
  }
  void Quietly(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    out += testing::internal::GetCapturedStdout();
    err += testing::internal::GetCapturedStderr();
  }
  // The texts of the scripts saved, oldest first.
  std::vector<std::string> SavedTexts() const {
    std::vector<std::string> texts;
    for (int n = 1; n <= names; ++n) {
      const fs::path p = Folder() / ("s" + std::to_string(n) + ".txt");
      if (fs::exists(p)) texts.push_back(Read(p));
    }
    return texts;
  }
  static std::string TapScript(int vk, const char* name) {
    const std::string k = "[" + std::to_string(vk) + ", \"" + name + "\"]";
    return Native("[\n [\"EK\", \"key down\", " + k + ", 1000], \n [\"EK\", \"key up\", " + k +
                  ", 100]\n]");
  }
  int names = 0;
  std::string out, err;
};

TEST_F(UnsavedRecordingTest, ItStaysInMemoryAndANewOneDoesNotTakeItsPlace) {
  RecordTap('Q', 100);
  EXPECT_EQ(recorder.unsaved(), 1u);
  EXPECT_FALSE(recorder.recording());
  EXPECT_TRUE(hm2->keyboard_hooked());
  EXPECT_EQ(label, "录制");
  EXPECT_NE(out.find("record errors\n"), std::string::npos);
  // Why, and where it is to go; neither busy nor a stop, so the window
  // records and runs on.
  const std::string shown = status.Get();
  EXPECT_EQ(shown.rfind("failed: " + recorder.unsaved_reason() +
                            "; the recording is kept in memory, "
                            "to be saved in " +
                            PathToUtf8(Folder()) + " (",
                        0),
            0u)
      << shown;
  EXPECT_NE(recorder.unsaved_reason().find(PathToUtf8(Folder())), std::string::npos);
  EXPECT_FALSE(status.IsBusy());
  EXPECT_FALSE(status.IsStop());
  // The journal stays as long as the recording is nowhere else.
  EXPECT_TRUE(fs::exists(JournalPath()));

  // A second recording while saves still fail: the first is not dropped.
  RecordTap('W', 2000);
  EXPECT_EQ(recorder.unsaved(), 2u);
  EXPECT_NE(status.Get().find("; 2 recordings are kept in memory"), std::string::npos);
  // While a run is busy the retry waits: the run's status is its state.
  status.BeginRun();
  ASSERT_TRUE(
      status.StartPlaying(status.break_count(), "0314_0905.txt", 1, Duration{}, TimePoint{}));
  recorder.RetrySave();
  EXPECT_EQ(status.Get(), "0314_0905.txt runing..");
  status.EndRun("finished");
  status.WorkerEnded();
  Quietly([&] { recorder.RetrySave(); });  // still failing: still kept
  EXPECT_EQ(recorder.unsaved(), 2u);
  EXPECT_EQ(status.Get().rfind("failed: ", 0), 0u);

  // Room again: both are saved, oldest first, each whole.
  Writable();
  recorder.RetrySave();
  EXPECT_EQ(recorder.unsaved(), 0u);
  EXPECT_EQ(status.Get(), "finished");
  EXPECT_EQ(SavedTexts(), (std::vector<std::string>{TapScript('Q', "Q"), TapScript('W', "W")}));
  EXPECT_FALSE(fs::exists(JournalPath()));
}

TEST_F(UnsavedRecordingTest, EachNextChanceSavesIt) {
  struct Case {
    const char* name;
    std::function<void()> chance;
  } cases[] = {
      {"the status label's menu", [&] { recorder.RetrySave(); }},
      {"the start of a recording",
       [&] {
         recorder.OnBtrecordButton();
         EXPECT_TRUE(recorder.recording());
         recorder.OnBtrecordButton();
       }},
      {"the stop of a recording, which saves both",
       [&] {
         fs::remove_all(Folder());
         recorder.OnBtrecordButton();  // its start fails to save the one before
         Writable();
         Quietly([&] { recorder.OnBtrecordButton(); });
       }},
  };
  for (const Case& c : cases) {
    fs::remove_all(Folder());
    RecordTap('Q', 100);
    ASSERT_EQ(recorder.unsaved(), 1u) << c.name;
    Writable();
    c.chance();
    EXPECT_EQ(recorder.unsaved(), 0u) << c.name;
    EXPECT_EQ(status.Get(), "finished") << c.name;
    const std::vector<std::string> saved = SavedTexts();
    EXPECT_NE(std::find(saved.begin(), saved.end(), TapScript('Q', "Q")), saved.end()) << c.name;
    EXPECT_FALSE(fs::exists(JournalPath())) << c.name;
  }
}

TEST_F(UnsavedRecordingTest, AnExitNobodyCanAnswerKeepsItWhereItCan) {
  struct Case {
    const char* name;
    std::function<void()> before;  // what is there at the exit
    std::string said;              // on standard error
    bool journal_stays;
  } cases[] = {
      {"the folder is back", [&] { Writable(); }, "", false},
      {"the fallback folder is", [&] { fs::create_directories(dir_ / "no-fallback"); },
       "is kept in " + PathToUtf8(dir_ / "no-fallback"), false},
      {"only the journal", [] {}, "is kept in its journal " + JournalPath().string(), true},
  };
  for (const Case& c : cases) {
    fs::remove_all(Folder());
    fs::remove_all(dir_ / "no-fallback");
    fs::remove(JournalPath());
    err.clear();
    RecordTap('Q', 100);
    ASSERT_EQ(recorder.unsaved(), 1u) << c.name;
    c.before();
    Quietly([&] { recorder.KeepUnsavedAtExit(); });
    EXPECT_EQ(recorder.unsaved(), 0u) << c.name;
    EXPECT_NE(err.find(c.said), std::string::npos) << c.name << ": " << err;
    EXPECT_EQ(fs::exists(JournalPath()), c.journal_stays) << c.name;
  }
  // What the journal holds is what the next start recovers.
  const JournalContents journal = ReadJournal(Read(JournalPath()));
  ASSERT_GE(journal.entries.size(), 2u);
  EXPECT_EQ(journal.entries[0].a, 'Q');
  EXPECT_EQ(journal.damaged_lines, 0u);
}

TEST_F(UnsavedRecordingTest, WithoutAJournalItIsSaidLostAndItsKeysAreNotLogged) {
  Recorder bare{status,
                hooks,
                *hm,
                *hm2,
                cursor,
                RecorderView{[](bool) {}, [] {}, [&] { return name_source(); }, [] {}, nullptr,
                             nullptr, nullptr}};
  bare.set_fallback_folder((dir_ / "no-fallback").string());
  bare.OnBtrecordButton();
  Tap('Q', 100);
  ClickStopInFlight(600);
  Quietly([&] { bare.OnBtrecordButton(); });
  ASSERT_EQ(bare.unsaved(), 1u);
  Quietly([&] { bare.KeepUnsavedAtExit(); });
  EXPECT_NE(err.find(" entries could not be saved anywhere"), std::string::npos) << err;
  EXPECT_NE(err.find("it is lost"), std::string::npos) << err;
  EXPECT_EQ(err.find("\"Q\""), std::string::npos) << err;
}

TEST_F(UnsavedRecordingTest, DroppedOnlyWhenTheUserSaysSo) {
  RecordTap('Q', 100);
  recorder.DropUnsaved();
  EXPECT_EQ(recorder.unsaved(), 0u);
  EXPECT_FALSE(fs::exists(JournalPath()));
}

#ifndef _WIN32
TEST_F(RecorderTest, TheJournalKeepsWhatTheDiskCouldNotTakeAndSaysHowMuch) {
  // The disk fills during the recording: nothing is dropped from the
  // journal, no line is cut, and it catches up once there is room.
  recorder.OnBtrecordButton();
  Tap('A', 100);
  auto settled = [&](auto done) {
    for (int i = 0; i < 500 && !done(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  settled([&] { return ReadJournal(Read(JournalPath())).entries.size() == 2; });
  const uint64_t size = fs::file_size(JournalPath());
  {
    // Room for half a line more.
    FileSizeLimit full(size + 20);
    for (int i = 0; i < 14; ++i) Tap('B' + i, 1000 + 300 * i);
    // Cut at the limit; the failed write is counted as it fails.
    settled([&] { return fs::file_size(JournalPath()) == size + 20; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Tap('Z', 6000);  // the next entry's status shows it
    const std::string shown = status.Get();
    EXPECT_EQ(shown.rfind("32 actions recorded; ", 0), 0u) << shown;
    EXPECT_NE(shown.find(" entries not in the journal yet ("), std::string::npos) << shown;
    EXPECT_TRUE(status.IsBusy());
  }
  settled([&] { return ReadJournal(Read(JournalPath())).entries.size() == 32; });
  const JournalContents journal = ReadJournal(Read(JournalPath()));
  EXPECT_EQ(journal.damaged_lines, 0u);
  EXPECT_EQ(journal.entries,
            std::vector<ScriptEntry>(recorder.record().begin(), recorder.record().end()));
  Tap('Y', 7000);
  EXPECT_EQ(status.Get(), "34 actions recorded");
}
#endif

TEST(FailedSaveStatusTest, NeverBusyNorAStop) {
  EXPECT_EQ(FailedSaveStatus(""), "failed");
  EXPECT_EQ(FailedSaveStatus("/tmp/quillimo-recording-0314_0905.txt"),
            "failed, kept in /tmp/quillimo-recording-0314_0905.txt");
  // A temporary folder whose name would wedge the window or stop runs.
  EXPECT_EQ(FailedSaveStatus("/home/me/recorded/quillimo-recording-0314_0905.txt"), "failed");
  EXPECT_EQ(FailedSaveStatus("/srv/runing/x.txt"), "failed");
}

TEST(FailedSaveStatusTest, KeptInMemoryNeverBusyNorAStop) {
  const std::string reason = "/s/a.txt: cannot write: No space left on device";
  EXPECT_EQ(UnsavedStatus(1, reason, "/s"),
            "failed: " + reason +
                "; the recording is kept in memory, to be saved in /s (right-click here to "
                "save again)");
  EXPECT_EQ(UnsavedStatus(3, reason, "/s").rfind("failed: " + reason + "; 3 recordings are", 0),
            0u);
  // A reason or folder that would wedge the window or stop runs is left out.
  for (const auto& [why, folder] :
       {std::pair{reason, std::string("/home/me/recorded")},
        std::pair{std::string("/srv/runing: full"), std::string("/s")}}) {
    const std::string text = UnsavedStatus(1, why, folder);
    EXPECT_EQ(text, "failed: the recording is kept in memory (right-click here to save again)");
    EXPECT_FALSE(IsBusyText(text));
    EXPECT_FALSE(IsStopText(text));
  }
}

}  // namespace
}  // namespace quillimo
