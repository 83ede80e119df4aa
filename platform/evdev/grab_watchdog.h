// The grab's watchdog outside the process. A stopped process (SIGSTOP, a
// debugger, Ctrl+Z) runs none of its threads, so none of them can give the
// mouse back: a small child process holds a copy of each grabbed device's
// file and, once the owner has not beaten for its limit, revokes those files
// (EVIOCREVOKE revokes the open file the owner shares with it, and the grab
// with it). The owner's reads then fail with ENODEV, and LetGo() says why.
// Its own process group, so that a terminal's Ctrl+Z does not stop it too.
#ifndef QUILLIMO_PLATFORM_EVDEV_GRAB_WATCHDOG_H_
#define QUILLIMO_PLATFORM_EVDEV_GRAB_WATCHDOG_H_

#include <sys/types.h>

#include <chrono>
#include <memory>

namespace quillimo {

class GrabWatchdog {
 public:
  // Starts the child; null, with a line on standard error, when it cannot.
  static std::unique_ptr<GrabWatchdog> Start(std::chrono::milliseconds limit);
  // Ends the child (a gone owner's copies close with it) and reaps it.
  ~GrabWatchdog();
  GrabWatchdog(const GrabWatchdog&) = delete;
  GrabWatchdog& operator=(const GrabWatchdog&) = delete;

  // Hands the child a copy of `fd`, a grabbed device's file.
  void Watch(int fd);
  // The owner is alive. Cheap to call often: a beat goes out at most every
  // eighth of the limit.
  void Beat();
  // Readable (for poll) once the child has something to say; -1 once it
  // has gone.
  int fd() const { return gone_ ? -1 : socket_; }
  // Whether the child has revoked the files: the grab is gone.
  bool LetGo();

 private:
  GrabWatchdog(int socket, pid_t pid, std::chrono::milliseconds limit)
      : socket_(socket), pid_(pid), limit_(limit) {}

  int socket_;
  pid_t pid_;
  std::chrono::milliseconds limit_;
  std::chrono::steady_clock::time_point last_beat_ = std::chrono::steady_clock::now();
  bool let_go_ = false;
  bool gone_ = false;
};

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_EVDEV_GRAB_WATCHDOG_H_
