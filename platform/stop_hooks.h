// What must let go of the user's devices before the process stops itself
// (a terminal's Ctrl+Z, SIGTSTP) and may take them again once it goes on
// (SIGCONT). The SIGTSTP handling calls RunBeforeStop(), stops the process
// (raise(SIGSTOP) with the default action), then RunAfterContinue(); both
// from ordinary code (a signal-waiting thread), never from a handler.
#ifndef QUILLIMO_PLATFORM_STOP_HOOKS_H_
#define QUILLIMO_PLATFORM_STOP_HOOKS_H_

#include <functional>

namespace quillimo {

// One pair of calls, registered while it lives. Each call is bounded (a
// hook does not wait for the GUI thread): the process must still stop.
class StopHook {
 public:
  StopHook(std::function<void()> before_stop, std::function<void()> after_continue);
  // Waits for a call of this hook under way, then takes it out.
  ~StopHook();
  StopHook(const StopHook&) = delete;
  StopHook& operator=(const StopHook&) = delete;

 private:
  friend void RunBeforeStop();
  friend void RunAfterContinue();
  std::function<void()> before_stop_;
  std::function<void()> after_continue_;
};

// Every hook's before_stop, in the order they were made.
void RunBeforeStop();
// Every hook's after_continue, in the opposite order.
void RunAfterContinue();

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_STOP_HOOKS_H_
