// Prints "ready", then waits until a top-level window titled as asked is
// mapped and prints the CLOCK_MONOTONIC time of that moment in nanoseconds.
// The start-up benchmark's stopwatch (no window manager: top-level windows
// are children of the root).
//
//   wait_mapped TITLE [TIMEOUT_S]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  const int timeout_ms = (argc > 2 ? std::atoi(argv[2]) : 30) * 1000;
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != MapNotify) continue;
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      char* name = nullptr;
      if (XFetchName(display, event.xmap.window, &name) && name != nullptr) {
        const bool match = std::strcmp(name, argv[1]) == 0;
        XFree(name);
        if (match) {
          std::printf("%lld\n", now.tv_sec * 1000000000LL + now.tv_nsec);
          return 0;
        }
      }
    }
    if (poll(&fd, 1, timeout_ms) <= 0) return 1;
  }
}
