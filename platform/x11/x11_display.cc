#include "platform/x11/x11_display.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace quillimo {

std::string DisplayNameForMessages() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr) return "(unset)";
  return std::string("\"") + name + "\"";
}

namespace {

[[noreturn]] void ExitForLostDisplay() {
  std::fprintf(stderr, "lost the connection to X display %s; quitting\n",
               DisplayNameForMessages().c_str());
  std::fflush(stdout);
  std::fflush(stderr);
  // _exit, not exit: other threads are still running, and there is nothing
  // left to release on a server that is gone.
  _exit(1);
}

int OnIoError(Display*) { ExitForLostDisplay(); }

}  // namespace

LostDisplayWatch::LostDisplayWatch(Display* display) {
  if (pipe(wake_) != 0) return;
  const int fd = ConnectionNumber(display);
  thread_ = std::thread([fd, wake = wake_[0]] {
    // Asks for no data: poll reports the hang-up (or an error) alone.
    pollfd fds[2] = {{fd, POLLRDHUP, 0}, {wake, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
    }
    if (fds[1].revents != 0) return;
    ExitForLostDisplay();
  });
}

LostDisplayWatch::~LostDisplayWatch() {
  if (thread_.joinable()) {
    const char byte = 0;
    (void)!write(wake_[1], &byte, 1);
    thread_.join();
  }
  for (int fd : wake_) {
    if (fd >= 0) close(fd);
  }
}

OwnedDisplay OpenDisplayOrThrow() {
  // Our connections live on different threads (GUI, playback worker, hook
  // reader). libX11 1.8 and later do this on their own; it is idempotent.
  XInitThreads();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    throw std::runtime_error("cannot open X display " + DisplayNameForMessages());
  }
  // Process-wide, and set after the toolkit's own: a broken connection on
  // any thread ends the process with one clear line.
  XSetIOErrorHandler(OnIoError);
  return OwnedDisplay(display);
}

}  // namespace quillimo
