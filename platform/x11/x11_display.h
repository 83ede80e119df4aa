// Opening the X display, shared by the input services and the hooks so both
// fail with the same message.
#ifndef QUILLIMO_PLATFORM_X11_X11_DISPLAY_H_
#define QUILLIMO_PLATFORM_X11_X11_DISPLAY_H_

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <thread>

namespace quillimo {

// "\":99\"", or "(unset)" when DISPLAY is not set: for messages.
std::string DisplayNameForMessages();

// Owns a connection: closes it when it goes.
struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using OwnedDisplay = std::unique_ptr<Display, DisplayCloser>;

// Opens $DISPLAY. Throws std::runtime_error "cannot open X display ..." when
// it cannot.
OwnedDisplay OpenDisplayOrThrow();

// Ends the process with a clear message the moment the X server behind
// `display` goes away, even while nothing talks to it (a replay in a long
// pause). Without it the process would notice only at its next request.
class LostDisplayWatch {
 public:
  explicit LostDisplayWatch(Display* display);
  ~LostDisplayWatch();  // before the connection is closed
  LostDisplayWatch(const LostDisplayWatch&) = delete;
  LostDisplayWatch& operator=(const LostDisplayWatch&) = delete;

 private:
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_X11_X11_DISPLAY_H_
