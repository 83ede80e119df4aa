// The events a hook facility's reader thread has read, on their way to the
// GUI thread: queued in order, one drain task in flight at a time through
// the dispatcher, and delivered there to the sets alive at the time. Shared
// by the X11 and the evdev readers.
#ifndef QUILLIMO_PLATFORM_LINUX_HOOK_QUEUE_H_
#define QUILLIMO_PLATFORM_LINUX_HOOK_QUEUE_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/hooks.h"

namespace quillimo {

class HookQueue {
 public:
  // `post_drain` hands the dispatcher a task that calls Drain() on the GUI
  // thread (through the owner's weak handle, so that a late task finds it
  // gone rather than freed). Without one, events wait for a Drain().
  explicit HookQueue(std::function<void()> post_drain) : post_drain_(std::move(post_drain)) {}

  // The reader thread: queues `batch` and empties it; one task drains
  // everything queued by the time it runs.
  void Push(std::vector<HookEvent>* batch) {
    if (batch->empty()) return;
    bool post = false;
    {
      std::lock_guard lock(mutex_);
      for (HookEvent& e : *batch) queue_.push_back(std::move(e));
      if (!drain_posted_ && post_drain_) {
        post = drain_posted_ = true;
        posted_at_ = std::chrono::steady_clock::now();
      }
    }
    batch->clear();
    if (post) post_drain_();
  }

  // The GUI thread: delivers every queued event, in order, to the sets alive
  // when each is delivered.
  void Drain(const HookSetList& sets) {
    for (;;) {
      HookEvent event;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) {
          drain_posted_ = false;
          return;
        }
        event = std::move(queue_.front());
        queue_.pop_front();
      }
      sets.DeliverToLive(event);
    }
  }

  // Whether a drain was asked for longer than `limit` ago and has not run:
  // the GUI thread is stuck.
  bool StuckLongerThan(std::chrono::steady_clock::duration limit) {
    std::lock_guard lock(mutex_);
    return drain_posted_ && std::chrono::steady_clock::now() - posted_at_ > limit;
  }

  // Drops what is queued (the facility is stopping).
  void Clear() {
    std::lock_guard lock(mutex_);
    queue_.clear();
  }

 private:
  std::function<void()> post_drain_;
  std::mutex mutex_;
  std::deque<HookEvent> queue_;
  bool drain_posted_ = false;
  std::chrono::steady_clock::time_point posted_at_;
};

// Requests of one kind from the GUI thread that a reader thread answers (a
// selection to apply, a sync), numbered so that the asker waits for its own.
// Guarded by the reader's mutex.
class ReaderRequests {
 public:
  // The GUI thread, holding `lock`: asks, lets the lock go while `wake`
  // wakes the reader, and waits until the reader has answered, `stopped()`
  // holds, or `timeout` has passed.
  template <typename Wake, typename Stopped>
  void AskAndWait(std::unique_lock<std::mutex>& lock, std::condition_variable& answered,
                  std::chrono::steady_clock::duration timeout, Wake wake, Stopped stopped) {
    const uint64_t request = ++asked_;
    lock.unlock();
    wake();
    lock.lock();
    answered.wait_for(lock, timeout, [&] { return stopped() || answered_ >= request; });
  }
  // The reader, holding the lock: the last request asked, taken before it is
  // acted on; Answer() with it once done, then notify.
  uint64_t asked() const { return asked_; }
  void Answer(uint64_t request) { answered_ = request; }

 private:
  uint64_t asked_ = 0;
  uint64_t answered_ = 0;
};

// The post_drain of a reader held by a shared_ptr, with a Drain() and the
// dispatcher `dispatch` (a member of its own: it outlives the queue).
template <typename Reader>
std::function<void()> PostDrainOf(const Dispatcher& dispatch, Reader* reader) {
  if (!dispatch) return nullptr;
  return [&dispatch, reader] {
    dispatch([weak = reader->weak_from_this()] {
      if (auto core = weak.lock()) core->Drain();
    });
  };
}

// The hook sets and the facility of a reader thread's core: the sets tell
// the core what they have hooked (its UpdateSelection), the facility stops
// it. The core is shared with the sets and the tasks, so that a late one
// finds it stopped rather than freed.
template <typename Reader>
class ReaderHookSet : public HookSet {
 public:
  explicit ReaderHookSet(std::shared_ptr<Reader> core) : core_(std::move(core)) {
    core_->AddSet(this);
  }
  ~ReaderHookSet() override { core_->RemoveSet(this); }

 private:
  void DevicesChanged() override { core_->UpdateSelection(); }

  std::shared_ptr<Reader> core_;
};

template <typename Reader>
class ReaderHookFacility : public HookFacility {
 public:
  // Starts the core's reader.
  explicit ReaderHookFacility(std::shared_ptr<Reader> core) : core_(std::move(core)) {
    core_->Start();
  }
  ~ReaderHookFacility() override { core_->Stop(); }

  std::unique_ptr<HookSet> NewHookSet() override {
    return std::make_unique<ReaderHookSet<Reader>>(core_);
  }
  uint32_t Sync() override { return core_->Sync(); }

 protected:
  Reader* core() const { return core_.get(); }

 private:
  std::shared_ptr<Reader> core_;
};

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_LINUX_HOOK_QUEUE_H_
