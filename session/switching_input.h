// The session's input services: the backend its runs inject through, which
// the options menu may change between runs. The player and the recorder
// hold this one object for the session's life; what it forwards to changes.
#ifndef QUILLIMO_SESSION_SWITCHING_INPUT_H_
#define QUILLIMO_SESSION_SWITCHING_INPUT_H_

#include <memory>
#include <mutex>

#include "platform/input.h"

namespace quillimo {

class SwitchingInput final : public InputServices {
 public:
  explicit SwitchingInput(std::unique_ptr<InputServices> first = nullptr)
      : current_(std::move(first)) {}

  // Forwards from now on to `next`. The one before is deleted after the
  // forwarding has let go of it (a call under way on another thread ends
  // first).
  void Replace(std::unique_ptr<InputServices> next);
  bool has_backend() const;

  // Without a backend a call does nothing, and the cursor is at (0, 0): a
  // run cannot start without one (the session checks).
  void SetCursorPos(int x, int y) override;
  Point GetCursorPos() override;
  void mouse_event(uint32_t flags, int dx, int dy, uint32_t data, uintptr_t extra) override;
  void keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t extra) override;
  bool DistinguishesRightAlt() const override;
  std::string TakeRefusal() override;

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<InputServices> current_;
};

}  // namespace quillimo

#endif  // QUILLIMO_SESSION_SWITCHING_INPUT_H_
