#include "state/run_state.h"

#include <algorithm>
#include <mutex>

namespace quillimo {

bool IsBusyText(const std::string& text) {
  return text.find("runing") != std::string::npos || text.find("recorded") != std::string::npos;
}

bool IsStopText(const std::string& text) {
  return text == kStatusBreaked || text == kStatusFinished;
}

std::string RunState::Get() const {
  std::lock_guard lock(mutex());
  return text_;
}

RunPhase RunState::phase() const {
  std::lock_guard lock(mutex());
  return phase_;
}

void RunState::Show(std::unique_lock<std::mutex>& lock, const std::string& text) {
  text_ = text;
  const auto listener = listener_;
  lock.unlock();
  NotifyStop();
  if (listener) listener(text);
}

void RunState::Set(const std::string& text) {
  std::unique_lock lock(mutex());
  Show(lock, text);
}

void RunState::Recording(size_t count, const std::string& note) {
  std::unique_lock lock(mutex());
  phase_ = RunPhase::kRecording;
  Show(lock, std::to_string(count) + kActionsRecorded + note);
}

void RunState::EndRecording(const std::string& text) {
  std::unique_lock lock(mutex());
  if (phase_ == RunPhase::kRecording) phase_ = RunPhase::kIdle;
  Show(lock, text);
}

void RunState::RequestStop() {
  std::unique_lock lock(mutex());
  ++breaks_;
  if (phase_ == RunPhase::kPlaying || phase_ == RunPhase::kPaused) phase_ = RunPhase::kStopping;
  Show(lock, kStatusBreaked);
}

uint64_t RunState::break_count() const {
  std::lock_guard lock(mutex());
  return breaks_;
}

void RunState::BeginRun() {
  std::lock_guard lock(mutex());
  worker_alive_ = true;
  phase_ = RunPhase::kPlaying;
  pass_ = 0;
  passes_ = 1;
  entries_ = 0;
  pass_length_ = Duration::zero();
  entries_played_.store(0, std::memory_order_relaxed);
}

bool RunState::StartPlaying(uint64_t break_mark, const std::string& script_name, size_t entries,
                            Duration pass_length, TimePoint now) {
  std::unique_lock lock(mutex());
  // One hold of the lock: a stop cannot slip in between the test and the
  // write and be overwritten.
  if (closing_ || breaks_ != break_mark) return false;
  phase_ = RunPhase::kPlaying;
  entries_ = entries;
  pass_length_ = pass_length;
  run_start_ = pass_start_ = now;
  Show(lock, script_name + kRuning);
  return true;
}

void RunState::BeginPass(int pass, int passes, TimePoint now) {
  std::lock_guard lock(mutex());
  pass_ = pass;
  passes_ = passes;
  pass_start_ = now;
  entries_played_.store(0, std::memory_order_relaxed);
}

void RunState::EndRun(const std::string& text) {
  std::unique_lock lock(mutex());
  phase_ = RunPhase::kIdle;
  Show(lock, text);
}

void RunState::WorkerEnded() {
  std::lock_guard lock(mutex());
  worker_alive_ = false;
  phase_ = RunPhase::kIdle;
}

RunProgress RunState::progress(TimePoint now) const {
  std::lock_guard lock(mutex());
  RunProgress p;
  p.pass = pass_;
  p.passes = passes_;
  p.entries = entries_;
  if (pass_ == 0) return p;
  p.spent = now - run_start_;
  const Duration in_pass = std::clamp(now - pass_start_, Duration::zero(), pass_length_);
  if (pass_length_ > Duration::zero()) {
    p.pass_share = std::chrono::duration<double>(in_pass) / pass_length_;
  } else if (entries_ > 0) {
    p.pass_share =
        std::min(1.0, static_cast<double>(entries_played_.load()) / static_cast<double>(entries_));
  }
  if (passes_ > 0) {
    p.left = (pass_length_ - in_pass) + pass_length_ * std::max(0, passes_ - pass_);
  }
  return p;
}

bool RunState::IsBusy() const {
  std::lock_guard lock(mutex());
  return worker_alive_ || phase_ != RunPhase::kIdle;
}

bool RunState::IsStop() const { return StopRequested(); }

void RunState::set_closing() {
  {
    std::lock_guard lock(mutex());
    closing_ = true;
  }
  NotifyStop();
}

void RunState::set_listener(std::function<void(const std::string&)> listener) {
  std::lock_guard lock(mutex());
  listener_ = std::move(listener);
}

bool RunState::StopRequestedLocked() const { return closing_ || phase_ == RunPhase::kStopping; }

}  // namespace quillimo
