#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstring>
#include <thread>

#include "app/interrupt.h"
#include "platform/stop_hooks.h"

namespace quillimo {

void RaiseInterrupt(InterruptStop& stop, int signal) {
  {
    std::lock_guard lock(stop.mutex());
    stop.signal_ = signal;
  }
  stop.NotifyStop();
  if (stop.listener_) stop.listener_(signal);
}

namespace {

// Stops the process as SIGTSTP's own action does (the shell then reports it
// stopped as for any Ctrl+Z), and returns once it is continued. Called on
// the thread that takes the signals, which alone lets SIGTSTP through, and
// only for as long as it takes.
void StopHere() {
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  // A second Ctrl+Z that came while letting go is this same stop.
  const timespec now{};
  while (sigtimedwait(&tstp, nullptr, &now) == SIGTSTP) {
  }
  pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);
  // Its default action stops every thread; none if the process group is
  // orphaned (no shell to continue it), and the run goes on.
  raise(SIGTSTP);
  pthread_sigmask(SIG_BLOCK, &tstp, nullptr);
}

}  // namespace

InterruptStop& InterruptStop::Install() {
  // Never destroyed: the signal thread may still be waking it while the
  // process exits.
  static InterruptStop& stop = *new InterruptStop;
  // The signals are blocked in every thread and taken by one waiting
  // thread, so the handling runs as ordinary code rather than in a handler.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  // Ctrl+Z stays ignored where whoever started us ignores it.
  struct sigaction tstp {};
  if (sigaction(SIGTSTP, nullptr, &tstp) == 0 && tstp.sa_handler != SIG_IGN) {
    sigaddset(&set, SIGTSTP);
  }
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    bool interrupted = false;
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) continue;
      if (signal == SIGTSTP) {
        // What the process holds pressed would stay down, and repeat,
        // for as long as it is stopped.
        // A run lets go of what it holds, a recording that owns the mouse
        // gives it back to the desktop.
        RunBeforeStop();
        StopHere();
        RunAfterContinue();
      } else if (!interrupted) {
        // The first one counts.
        interrupted = true;
        RaiseInterrupt(stop, signal);
      }
    }
  }).detach();
  return stop;
}

std::string InterruptStop::signal_name() const {
  std::lock_guard lock(mutex());
  switch (signal_) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signal_);
  }
}

void IgnoreInterrupts() {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGTERM, SIG_IGN);
}

}  // namespace quillimo
