#include "platform/linux/reader_core.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/hook_queue.h"

namespace quillimo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// Longer than any test takes: an ask that waits this long was never let go.
constexpr auto kNever = seconds(60);

// Whether `done` holds within 10 s, looked at every millisecond.
bool Eventually(const std::function<bool()>& done) {
  const auto deadline = steady_clock::now() + seconds(10);
  while (!done()) {
    if (steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// A reader of one pipe of its own that notes what the core has it do. Its
// requests are numbers: each ask wants the next one, and a round applies the
// last one wanted when it was taken.
class TestReader : public ReaderCore {
 public:
  explicit TestReader(Dispatcher dispatch = nullptr) : ReaderCore(std::move(dispatch)) {
    OpenWake();
    EXPECT_EQ(pipe2(data_, O_CLOEXEC | O_NONBLOCK), 0);
  }
  ~TestReader() override {
    Stop();
    close(data_[0]);
    close(data_[1]);
  }

  // Any thread: asks for a round and returns the number applied when the
  // wait ends, with the number this ask wanted in `*wanted`.
  int Ask(steady_clock::duration timeout, int* wanted = nullptr) {
    std::unique_lock lock(mutex());
    const int want = ++wanted_;
    if (wanted != nullptr) *wanted = want;
    if (stopped()) return applied_;
    asking_ = true;
    AskAndWait(lock, timeout);
    return applied_;
  }
  // Whether an ask has let the lock go, asked and waits (or is done).
  bool asked() {
    std::lock_guard lock(mutex());
    return asking_;
  }
  bool is_stopped() {
    std::lock_guard lock(mutex());
    return stopped();
  }
  bool is_done() {
    std::lock_guard lock(mutex());
    return reader_done();
  }

  void WriteData() { ASSERT_EQ(write(data_[1], "x", 1), 1); }
  int data_fd() const { return data_[0]; }

  // Poll() waits until let go while held; then fails with `fail_errno`
  // once if that is set.
  void Hold() {
    std::lock_guard lock(gate_mutex_);
    hold_ = true;
  }
  void Let(int fail_errno = 0) {
    {
      std::lock_guard lock(gate_mutex_);
      hold_ = false;
      fail_errno_ = fail_errno;
    }
    gate_changed_.notify_all();
  }
  // Whether the reader has entered its wait `n` times.
  bool polled(int n) {
    std::lock_guard lock(gate_mutex_);
    return polls_ >= n;
  }
  void set_timeout(int ms) { timeout_ms_ = ms; }
  // Woken() queues an event for the sets from now on.
  void set_emits(bool emits) { emits_ = emits; }

  std::vector<std::string> log() {
    std::lock_guard lock(log_mutex_);
    return log_;
  }
  size_t count(const std::string& entry) {
    std::lock_guard lock(log_mutex_);
    return std::count(log_.begin(), log_.end(), entry);
  }
  // The threads each part ran on (the last of each).
  std::thread::id thread_of(const std::string& part) {
    std::lock_guard lock(log_mutex_);
    return threads_[part];
  }

  void UpdateSelection() override { Note("update"); }

 private:
  int BeforeWait(std::vector<pollfd>* fds) override {
    Note("before");
    fds->push_back({data_[0], POLLIN, 0});
    return timeout_ms_;
  }
  int Poll(pollfd* fds, nfds_t count, int timeout) override {
    int fail;
    {
      std::unique_lock lock(gate_mutex_);
      ++polls_;
      gate_changed_.wait(lock, [&] { return !hold_; });
      fail = std::exchange(fail_errno_, 0);
    }
    if (fail != 0) {
      errno = fail;
      return -1;
    }
    return ReaderCore::Poll(fds, count, timeout);
  }
  void Readable(std::span<const pollfd> fds, bool woken) override {
    std::string entry = "readable";
    for (const pollfd& p : fds) {
      entry += p.fd == data_[0] ? " data" : " other";
      if (p.revents & POLLIN) entry += " in";
    }
    if (woken) entry += " woken";
    Note(entry);
    char buffer[16];
    while (read(data_[0], buffer, sizeof buffer) > 0) {
    }
  }
  void TakeRequests() override {
    taken_ = wanted_;
    Note("take");
  }
  void Woken(std::span<const pollfd> fds) override {
    // Slow enough that an ask answered before this ends would show.
    std::this_thread::sleep_for(milliseconds(2));
    {
      std::lock_guard lock(mutex());
      applied_ = taken_;
    }
    Note(fds.size() == 1 && fds[0].fd == data_[0] ? "woken" : "woken without the data");
    if (emits_) {
      std::vector<HookEvent> batch(1);
      batch[0].message_name = "mouse move";
      queue().Push(&batch);
    }
  }
  void ReaderEnding(bool stop) override { Note(stop ? "ending: stop" : "ending: failed"); }
  void Stopped() override { Note("stopped"); }

  void Note(const std::string& entry) {
    std::lock_guard lock(log_mutex_);
    log_.push_back(entry);
    threads_[entry.substr(0, entry.find_first_of(" :"))] = std::this_thread::get_id();
  }

  int data_[2] = {-1, -1};
  std::atomic<int> timeout_ms_{-1};
  std::atomic<bool> emits_{false};
  int taken_ = 0;  // the reader's

  // Guarded by mutex().
  int wanted_ = 0;
  int applied_ = 0;
  bool asking_ = false;

  std::mutex gate_mutex_;  // guards the members below
  std::condition_variable gate_changed_;
  bool hold_ = false;
  int fail_errno_ = 0;
  int polls_ = 0;

  std::mutex log_mutex_;  // guards the members below
  std::vector<std::string> log_;
  std::map<std::string, std::thread::id> threads_;
};

std::shared_ptr<TestReader> Started(Dispatcher dispatch = nullptr) {
  auto reader = std::make_shared<TestReader>(std::move(dispatch));
  reader->Start();
  return reader;
}

// Asks from other threads, several at once, return once a round has applied
// what they wanted, long before their time.
TEST(ReaderCoreTest, AnAskReturnsOnceTheReaderHasActedOnIt) {
  auto reader = Started();
  const auto start = steady_clock::now();
  std::vector<std::thread> askers;
  std::atomic<int> short_answers{0};
  for (int i = 0; i < 4; ++i) {
    askers.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        int wanted = 0;
        if (reader->Ask(kNever, &wanted) < wanted) ++short_answers;
      }
    });
  }
  for (std::thread& t : askers) t.join();
  EXPECT_EQ(short_answers, 0) << "an ask returned before its round was applied";
  EXPECT_LT(steady_clock::now() - start, seconds(20));
  // Each round took its requests before it acted on them.
  const std::vector<std::string> log = reader->log();
  bool taken = false;
  for (const std::string& entry : log) {
    if (entry == "take") taken = true;
    if (entry == "woken") {
      EXPECT_TRUE(taken) << "woken without a take";
      taken = false;
    }
  }
  EXPECT_EQ(reader->count("woken without the data"), 0u);
  EXPECT_GE(reader->count("woken"), 1u);
}

// The thread sits in poll() until woken; the stop wakes it, and it ends
// through ReaderEnding() on its own thread before Stopped() closes up on
// the stopping one. A reader never started stops too, without a thread.
TEST(ReaderCoreTest, StopEndsAReaderBlockedInItsWait) {
  auto reader = Started();
  ASSERT_TRUE(Eventually([&] { return reader->polled(1); }));
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(reader->log(), (std::vector<std::string>{"before"})) << "idle, it only waits";
  const auto start = steady_clock::now();
  reader->Stop();
  EXPECT_LT(steady_clock::now() - start, seconds(5));
  EXPECT_EQ(reader->log(),
            (std::vector<std::string>{"before", "readable data woken", "ending: stop", "stopped"}));
  EXPECT_NE(reader->thread_of("ending"), std::this_thread::get_id());
  EXPECT_EQ(reader->thread_of("ending"), reader->thread_of("before"));
  EXPECT_EQ(reader->thread_of("stopped"), std::this_thread::get_id());
  reader->Stop();
  EXPECT_EQ(reader->count("stopped"), 1u) << "a second stop does nothing";
  // Stopped, an ask returns at once, unanswered.
  EXPECT_EQ(reader->Ask(kNever), 0);

  auto unstarted = std::make_shared<TestReader>();
  unstarted->Stop();
  EXPECT_EQ(unstarted->log(), (std::vector<std::string>{"stopped"}));
}

// However the reader ends while an ask waits (the stop, or its wait
// failing), the ask returns at once, unanswered, and later asks do not wait.
TEST(ReaderCoreTest, AnAskPendingWhenTheReaderEndsReturnsAtOnce) {
  struct Case {
    const char* name;
    bool stop;  // else the wait fails
    const char* ending;
  };
  for (const Case& c :
       {Case{"stopped", true, "ending: stop"}, Case{"its wait failed", false, "ending: failed"}}) {
    SCOPED_TRACE(c.name);
    auto reader = std::make_shared<TestReader>();
    reader->Hold();
    reader->Start();
    ASSERT_TRUE(Eventually([&] { return reader->polled(1); }));
    std::atomic<bool> returned{false};
    int applied = -1;
    const auto start = steady_clock::now();
    std::thread asker([&] {
      applied = reader->Ask(kNever);
      returned = true;
    });
    ASSERT_TRUE(Eventually([&] { return reader->asked(); }));
    std::thread stopper;
    if (c.stop) {
      // The stop waits for the reader, which is held in its wait.
      stopper = std::thread([&] { reader->Stop(); });
      ASSERT_TRUE(Eventually([&] { return reader->is_stopped(); }));
      reader->Let();
    } else {
      testing::internal::CaptureStderr();
      reader->Let(ENOMEM);
    }
    asker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(applied, 0) << "no round answered it";
    EXPECT_LT(steady_clock::now() - start, seconds(20));
    EXPECT_TRUE(reader->is_done());
    if (c.stop) {
      stopper.join();
    } else {
      EXPECT_NE(testing::internal::GetCapturedStderr().find("hooks: poll: "), std::string::npos);
      const auto again = steady_clock::now();
      EXPECT_EQ(reader->Ask(kNever), 0);
      EXPECT_LT(steady_clock::now() - again, seconds(20)) << "an ask after the end waited";
      reader->Stop();
    }
    EXPECT_EQ(reader->count("take"), 0u);
    EXPECT_EQ(reader->count(c.ending), 1u);
    EXPECT_EQ(reader->log().back(), "stopped");
  }
}

// A wait interrupted by a signal is waited again; the reader goes on.
TEST(ReaderCoreTest, AnInterruptedWaitIsWaitedAgain) {
  auto reader = std::make_shared<TestReader>();
  reader->Hold();
  reader->Start();
  ASSERT_TRUE(Eventually([&] { return reader->polled(1); }));
  reader->Let(EINTR);
  ASSERT_TRUE(Eventually([&] { return reader->polled(2); }));
  EXPECT_FALSE(reader->is_done());
  int wanted = 0;
  EXPECT_EQ(reader->Ask(kNever, &wanted), wanted);
  EXPECT_EQ(reader->count("ending: failed"), 0u);
  EXPECT_EQ(reader->log()[1], "before") << "no Readable() for the interrupted wait";
}

// Readable() sees the reader's own files (the wake pipe's left out) as
// poll() saw them, after every wait, a timeout too; on a wake with data at
// once, it comes before the requests are taken and acted on.
TEST(ReaderCoreTest, TheReaderSeesItsFilesAfterEachWait) {
  auto reader = Started();
  ASSERT_TRUE(Eventually([&] { return reader->polled(1); }));
  reader->WriteData();
  ASSERT_TRUE(Eventually([&] { return reader->count("readable data in") == 1; }));
  EXPECT_EQ(reader->count("take"), 0u) << "data alone is no wake";

  // Data and a wake in the same wait.
  reader->Hold();
  reader->WriteData();  // the wait under way returns for it
  ASSERT_TRUE(Eventually([&] { return reader->count("readable data in") == 2; }));
  ASSERT_TRUE(Eventually([&] { return reader->polled(3); }));
  reader->WriteData();
  std::thread asker([&] { reader->Ask(kNever); });
  ASSERT_TRUE(Eventually([&] { return reader->asked(); }));
  reader->Let();
  asker.join();
  ASSERT_TRUE(Eventually([&] { return reader->polled(4); }));
  std::vector<std::string> log = reader->log();
  ASSERT_GE(log.size(), 4u);
  log.erase(log.begin(), log.end() - 4);
  EXPECT_EQ(log, (std::vector<std::string>{"readable data in woken", "take", "woken", "before"}));

  // With a timeout, a wait that sees nothing readable.
  reader->set_timeout(5);
  reader->WriteData();  // ends the endless wait under way
  ASSERT_TRUE(Eventually([&] { return reader->count("readable data") >= 3; }));
}

// What Woken() queues goes to the sets through one drain task on the
// dispatcher; a set gone is not delivered to, and its leaving makes the
// reader follow. The stop drops what is undelivered, and a task that runs
// after the reader is gone does nothing.
TEST(ReaderCoreTest, QueuedEventsReachTheLiveSetsOnTheDispatchersThread) {
  std::mutex mutex;
  std::vector<std::function<void()>> tasks;
  auto dispatch = [&](std::function<void()> task) {
    std::lock_guard lock(mutex);
    tasks.push_back(std::move(task));
  };
  auto run_tasks = [&] {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard lock(mutex);
      now.swap(tasks);
    }
    for (auto& task : now) task();
    return now.size();
  };
  auto reader = Started(dispatch);
  reader->set_emits(true);
  int first = 0, second = 0;
  auto set1 = std::make_unique<ReaderHookSet<TestReader>>(reader);
  auto set2 = std::make_unique<ReaderHookSet<TestReader>>(reader);
  set1->set_mouse_callback([&](const HookEvent&) {
    ++first;
    return true;
  });
  set2->set_mouse_callback([&](const HookEvent&) {
    ++second;
    return true;
  });
  set1->HookMouse();
  set2->HookMouse();
  EXPECT_EQ(reader->count("update"), 2u);

  reader->Ask(kNever);
  reader->Ask(kNever);
  EXPECT_EQ(run_tasks(), 1u) << "one drain task for what was queued meanwhile";
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 2);

  set2.reset();
  EXPECT_EQ(reader->count("update"), 3u);
  reader->Ask(kNever);
  EXPECT_EQ(run_tasks(), 1u);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 2);

  reader->Ask(kNever);
  reader->Stop();
  reader->Drain();
  EXPECT_EQ(first, 3) << "the stop drops what is undelivered";

  auto late = Started(dispatch);
  late->set_emits(true);
  late->Ask(kNever);
  late.reset();
  EXPECT_EQ(run_tasks(), 2u);  // the stopped reader's, and the gone one's
  EXPECT_EQ(first, 3);
  set1.reset();
}

}  // namespace
}  // namespace quillimo
