// One window per desktop session: the first window holds the session's
// claim; a later start without a script asks that window to come to the
// front and ends.
#ifndef QUILLIMO_UI_SINGLE_INSTANCE_H_
#define QUILLIMO_UI_SINGLE_INSTANCE_H_

#include <functional>
#include <memory>

namespace quillimo {

class WindowClaim {
 public:
  virtual ~WindowClaim() = default;

  // Claims this desktop session's window: the desktop as it tells itself
  // apart (on Linux its X server or Wayland compositor, however DISPLAY
  // spells it), for this user. Returns nullptr when another window of ours
  // holds the claim and has been asked to come to the front; otherwise the
  // claim, held until it is destroyed (and by the kernel or Windows let go
  // of when the process dies, however it dies). When the claim cannot be
  // checked at all (no place for it), says why on standard error and
  // returns a claim that holds nothing, so the window still opens. Throws
  // std::runtime_error, saying what to do, when the holder does not answer
  // (a window that hangs) and when the claim's place is not the user's
  // alone (another user could hold it, or answer for a window of ours).
  static std::unique_ptr<WindowClaim> Claim();

  // From now on `raise` is called whenever a later start asks for the
  // window. It may be called on a thread of the claim's own: the caller
  // hands it to the GUI thread. Called once, on the GUI thread.
  virtual void Listen(std::function<void()> raise) = 0;
};

}  // namespace quillimo

#endif  // QUILLIMO_UI_SINGLE_INSTANCE_H_
