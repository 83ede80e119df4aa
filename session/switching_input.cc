#include "session/switching_input.h"

namespace quillimo {

void SwitchingInput::Replace(std::unique_ptr<InputServices> next) {
  {
    std::lock_guard lock(mutex_);
    current_.swap(next);
  }
  // `next` holds the one before: deleted here, out of the lock (a uinput
  // device takes a moment to go).
}

bool SwitchingInput::has_backend() const {
  std::lock_guard lock(mutex_);
  return current_ != nullptr;
}

void SwitchingInput::SetCursorPos(int x, int y) {
  std::lock_guard lock(mutex_);
  if (current_) current_->SetCursorPos(x, y);
}

Point SwitchingInput::GetCursorPos() {
  std::lock_guard lock(mutex_);
  return current_ ? current_->GetCursorPos() : Point{};
}

void SwitchingInput::mouse_event(uint32_t flags, int dx, int dy, uint32_t data, uintptr_t extra) {
  std::lock_guard lock(mutex_);
  if (current_) current_->mouse_event(flags, dx, dy, data, extra);
}

void SwitchingInput::keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t extra) {
  std::lock_guard lock(mutex_);
  if (current_) current_->keybd_event(vk, scan, flags, extra);
}

bool SwitchingInput::DistinguishesRightAlt() const {
  std::lock_guard lock(mutex_);
  return current_ && current_->DistinguishesRightAlt();
}

std::string SwitchingInput::TakeRefusal() {
  std::lock_guard lock(mutex_);
  return current_ ? current_->TakeRefusal() : std::string();
}

}  // namespace quillimo
