#include "state/status_text.h"

namespace quillimo {

bool is_busy_text(const std::string& text) {
  return text.find("runing") != std::string::npos || text.find("recorded") != std::string::npos;
}

bool is_stop_text(const std::string& text) {
  return text == kStatusBreaked || text == kStatusFinished;
}

std::string StatusText::Get() const {
  std::lock_guard lock(mutex());
  return text_;
}

void StatusText::Set(const std::string& text) {
  std::function<void(const std::string&)> listener;
  {
    std::lock_guard lock(mutex());
    text_ = text;
    listener = listener_;
  }
  NotifyStop();
  if (listener) listener(text);
}

bool StatusText::IsBusy() const {
  std::lock_guard lock(mutex());
  return worker_alive_ || is_busy_text(text_);
}

bool StatusText::IsStop() const {
  std::lock_guard lock(mutex());
  return is_stop_text(text_);
}

void StatusText::set_worker_alive(bool alive) {
  std::lock_guard lock(mutex());
  worker_alive_ = alive;
}

void StatusText::set_closing() {
  {
    std::lock_guard lock(mutex());
    closing_ = true;
  }
  NotifyStop();
}

void StatusText::set_listener(std::function<void(const std::string&)> listener) {
  std::lock_guard lock(mutex());
  listener_ = std::move(listener);
}

bool StatusText::StopRequestedLocked() const { return closing_ || is_stop_text(text_); }

}  // namespace quillimo
