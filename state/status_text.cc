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
    if (text == kStatusBreaked) ++breaks_;
    listener = listener_;
  }
  NotifyStop();
  if (listener) listener(text);
}

uint64_t StatusText::break_count() const {
  std::lock_guard lock(mutex());
  return breaks_;
}

bool StatusText::SetUnlessStoppedSince(uint64_t break_mark, const std::string& text) {
  std::function<void(const std::string&)> listener;
  {
    std::lock_guard lock(mutex());
    // One hold of the lock: a stop cannot slip in between the test and the
    // write and be overwritten.
    if (closing_ || breaks_ != break_mark) return false;
    text_ = text;
    if (text == kStatusBreaked) ++breaks_;
    listener = listener_;
  }
  NotifyStop();
  if (listener) listener(text);
  return true;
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
