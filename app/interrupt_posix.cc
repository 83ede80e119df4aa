#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstring>
#include <thread>

#include "app/interrupt.h"

namespace quillimo {

void RaiseInterrupt(InterruptStop& stop, int signal) {
  {
    std::lock_guard lock(stop.mutex());
    stop.signal_ = signal;
  }
  stop.NotifyStop();
  if (stop.listener_) stop.listener_(signal);
}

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
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    RaiseInterrupt(stop, signal);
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
