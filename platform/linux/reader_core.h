// The skeleton of a hook facility's reader thread on Linux: the thread, which
// blocks in poll() and does nothing while idle; the pipe that wakes it; the
// requests the GUI thread makes of it and waits for; the stop; the hook sets
// and the queue of what was read, delivered on the GUI thread. A reader (the
// X11 one, the evdev one, the owned pointer) derives from it and says which
// files it waits on and what it does with them.
//
// One round of the thread: BeforeWait() names the files, poll() waits on
// them and the wake pipe, Readable() sees what is readable; on a wake the
// stop is looked at, the requests asked so far are taken (TakeRequests(),
// under the mutex), Woken() acts on them, and then they are answered.
#ifndef QUILLIMO_PLATFORM_LINUX_READER_CORE_H_
#define QUILLIMO_PLATFORM_LINUX_READER_CORE_H_

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/hooks.h"
#include "platform/linux/hook_queue.h"

namespace quillimo {

class ReaderCore : public std::enable_shared_from_this<ReaderCore> {
 public:
  ReaderCore(const ReaderCore&) = delete;
  ReaderCore& operator=(const ReaderCore&) = delete;
  // A reader calls Stop() in its own destructor: the thread calls into it.
  virtual ~ReaderCore();

  // Starts the thread; call once, after the reader is owned by a shared_ptr.
  void Start();
  // Stops and joins the thread, drops undelivered events, then lets the
  // reader close its files (Stopped()). Once; later calls do nothing. Also
  // before Start().
  void Stop();

  // GUI thread only, from here on.
  void AddSet(HookSet* set) { sets_.Add(set); }
  void RemoveSet(HookSet* set) {
    sets_.Remove(set);
    UpdateSelection();
  }
  // Makes the reader follow what the sets have hooked.
  virtual void UpdateSelection() = 0;
  // Delivers every queued event, in order, to the sets alive at the time.
  void Drain() { queue_.Drain(sets_); }

 protected:
  // `dispatch` brings the queue's drain to the GUI thread.
  explicit ReaderCore(Dispatcher dispatch);

  // Creates the wake pipe; throws std::runtime_error when it cannot. Before
  // Start().
  void OpenWake();
  // Any thread: wakes the reader. A wake-up already in the pipe is enough.
  void Wake();

  // Guards the members below and whatever the reader shares with the GUI
  // thread; `changed()` is notified when a request is answered and when
  // the reader ends.
  std::mutex& mutex() { return mutex_; }
  std::condition_variable& changed() { return changed_; }
  // With the mutex held: whether Stop() has been called.
  bool stopped() const { return stopped_; }
  // With the mutex held: whether the reader stops or has ended; nothing
  // answers a request from now on.
  bool reader_done() const { return done_; }
  // With the mutex held: asks the reader for a round, lets the lock go
  // while it wakes the reader, and waits until the round has answered (its
  // Woken() has run), the reader is done, or `timeout` has passed.
  void AskAndWait(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::duration timeout);

  HookQueue& queue() { return queue_; }
  const HookSetList& sets() const { return sets_; }

  // The reader's parts, all on its thread but Stopped().
  //
  // Before each wait: handles what it has read already, appends the files
  // to wait on (after the wake pipe's) and returns poll()'s timeout in
  // milliseconds (-1: none).
  virtual int BeforeWait(std::vector<pollfd>* fds) = 0;
  // Waits as poll(2) does.
  virtual int Poll(pollfd* fds, nfds_t count, int timeout) { return ::poll(fds, count, timeout); }
  // After each wait (a timeout too), before a wake is looked at: its files
  // as BeforeWait() named them, with what poll() saw; `woken`: the wake
  // pipe was readable too.
  virtual void Readable(std::span<const pollfd> /*fds*/, bool /*woken*/) {}
  // On a wake that is not the stop, with the mutex held: takes what the
  // requests asked so far want.
  virtual void TakeRequests() {}
  // Then, without it: acts on them; they are answered once this returns.
  virtual void Woken(std::span<const pollfd> /*fds*/) {}
  // The thread ends, however it ends (`stop`: Stop() asked it to; else its
  // wait failed), before the GUI thread's waits are let go.
  virtual void ReaderEnding(bool /*stop*/) {}
  // The GUI thread, in Stop(), once the thread has ended: closes what the
  // reader opened. Also from a reader's constructor that fails.
  virtual void Stopped() {}

 private:
  void ReaderMain();

  Dispatcher dispatch_;  // before the queue, which posts through it
  HookQueue queue_;
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::thread reader_;

  std::mutex mutex_;  // guards the members below
  std::condition_variable changed_;
  bool done_ = false;
  bool stopped_ = false;
  ReaderRequests requests_;

  // GUI thread only.
  HookSetList sets_;
};

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_LINUX_READER_CORE_H_
