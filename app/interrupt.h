// Ctrl+C and termination requests for the windowless replay, turned into a
// stop that wakes the replay's wait at once; and Ctrl+Z, answered before the
// process stops.
#ifndef QUILLIMO_APP_INTERRUPT_H_
#define QUILLIMO_APP_INTERRUPT_H_

#include <functional>
#include <mutex>
#include <string>

#include "platform/clock.h"

namespace quillimo {

class InterruptStop : public StopSource {
 public:
  // Starts watching for the signals. Call before any other thread starts.
  static InterruptStop& Install();

  bool StopRequestedLocked() const override { return signal_ != 0; }
  // The signal's name ("SIGINT") once one arrived.
  std::string signal_name() const;
  // The exit status that reports the signal (128 + its number).
  int exit_status() const {
    std::lock_guard lock(mutex());
    return 128 + signal_;
  }
  // Called with the signal's number once it has been noted, on the thread
  // that took it (the window turns it into a close). Set it before a
  // signal can come.
  void set_listener(std::function<void(int)> listener) { listener_ = std::move(listener); }
  // A stop request (SIGTSTP: Ctrl+Z in its terminal) is taken on the same
  // thread: what registered a StopHook (platform/stop_hooks.h) lets go
  // first, and the process goes on where it was when continued.

 private:
  friend void RaiseInterrupt(InterruptStop&, int);
  int signal_ = 0;
  std::function<void(int)> listener_;
};

// The guardian's: the interrupts that end a session's programs (Ctrl+C,
// SIGHUP, SIGTERM) are its run's to answer; the guardian ends when its run
// has.
void IgnoreInterrupts();

}  // namespace quillimo

#endif  // QUILLIMO_APP_INTERRUPT_H_
