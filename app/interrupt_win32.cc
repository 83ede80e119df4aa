// Ctrl+C, Ctrl+Break and the console window's closing, turned into the stop
// of the windowless replay. Windows runs the handler on a thread of its own.
#include <windows.h>

#include <csignal>
#include <string>

#include "app/interrupt.h"

namespace quillimo {

namespace {

InterruptStop* installed = nullptr;

BOOL WINAPI OnConsoleControl(DWORD type) {
  int signal;
  switch (type) {
    case CTRL_C_EVENT:
      signal = SIGINT;
      break;
    case CTRL_BREAK_EVENT:
      signal = SIGBREAK;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      signal = SIGTERM;
      break;
    default:
      return FALSE;
  }
  RaiseInterrupt(*installed, signal);
  if (signal == SIGTERM) {
    // Windows ends the process as soon as this returns (or after about
    // 5 s): wait here so the replay can release what it holds and exit
    // with its own status first.
    Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

void RaiseInterrupt(InterruptStop& stop, int signal) {
  {
    std::lock_guard lock(stop.mutex());
    // The first one counts: a second Ctrl+C while releasing changes nothing.
    if (stop.signal_ != 0) return;
    stop.signal_ = signal;
  }
  stop.NotifyStop();
  if (stop.listener_) stop.listener_(signal);
}

InterruptStop& InterruptStop::Install() {
  // Never destroyed: the console handler may still be waking it while the
  // process exits.
  static InterruptStop& stop = *new InterruptStop;
  installed = &stop;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  return stop;
}

std::string InterruptStop::signal_name() const {
  std::lock_guard lock(mutex());
  switch (signal_) {
    case SIGINT:
      return "Ctrl+C";
    case SIGBREAK:
      return "Ctrl+Break";
    case SIGTERM:
      return "the console closing";
    default:
      return "signal " + std::to_string(signal_);
  }
}

void IgnoreInterrupts() { SetConsoleCtrlHandler(nullptr, TRUE); }

}  // namespace quillimo
