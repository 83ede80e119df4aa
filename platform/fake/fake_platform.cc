#include "platform/fake/fake_platform.h"

#include <algorithm>
#include <cstdio>

#include "platform/keys.h"

namespace quillimo {

TimePoint FakeClock::Now() {
  std::lock_guard lock(mutex_);
  return now_;
}

bool FakeClock::WaitUntil(TimePoint deadline, const StopSource* stop) {
  std::unique_lock lock(mutex_);
  auto stopped = [stop] { return stop != nullptr && stop->StopRequested(); };
  if (stopped()) return false;
  while (!actions_.empty() && actions_.begin()->first <= deadline) {
    auto it = actions_.begin();
    now_ = std::max(now_, it->first);
    auto action = std::move(it->second);
    actions_.erase(it);
    action();
    // A real wait wakes the moment the stop is written.
    if (stopped()) return false;
  }
  now_ = std::max(now_, deadline);
  return !stopped();
}

void FakeClock::Advance(Duration d) { WaitUntil(Now() + d, nullptr); }

void FakeClock::At(TimePoint when, std::function<void()> action) {
  std::lock_guard lock(mutex_);
  actions_.emplace(when, std::move(action));
}

double FakeClock::ElapsedMs() {
  return std::chrono::duration<double, std::milli>(Now() - kStart).count();
}

void FakeInput::SetCursorPos(int x, int y) {
  {
    std::lock_guard lock(mutex_);
    cursor_ = {x, y};
  }
  Log("SetCursorPos " + std::to_string(x) + " " + std::to_string(y));
}

Point FakeInput::GetCursorPos() {
  std::lock_guard lock(mutex_);
  return cursor_;
}

void FakeInput::mouse_event(uint32_t flags, int dx, int dy, uint32_t data, uintptr_t) {
  char buffer[48];
  if (flags & MOUSEEVENTF_MOVE) {
    std::snprintf(buffer, sizeof buffer, "mouse_event 0x%04x %d %d", flags, dx, dy);
  } else if (data != 0) {
    std::snprintf(buffer, sizeof buffer, "mouse_event 0x%04x %d", flags, static_cast<int>(data));
  } else {
    std::snprintf(buffer, sizeof buffer, "mouse_event 0x%04x", flags);
  }
  Log(buffer);
}

void FakeInput::keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t) {
  std::string call =
      "keybd_event " + std::to_string(vk) + ((flags & KEYEVENTF_KEYUP) ? " up" : " down");
  // By its physical identity: " scan 0x11", and " ext" in the extended block.
  if (flags & KEYEVENTF_SCANCODE) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", scan);
    call += std::string(" scan ") + hex;
    if (flags & KEYEVENTF_EXTENDEDKEY) call += " ext";
  }
  Log(call);
}

std::vector<std::string> FakeInput::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> FakeInput::timed_calls() const {
  std::lock_guard lock(mutex_);
  return timed_;
}

void FakeInput::clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  timed_.clear();
}

void FakeInput::set_cursor(Point p) {
  std::lock_guard lock(mutex_);
  cursor_ = p;
}

void FakeInput::Log(std::string line) {
  {
    std::lock_guard lock(mutex_);
    if (clock_ != nullptr) {
      char prefix[32];
      std::snprintf(prefix, sizeof prefix, "%gms ", clock_->ElapsedMs());
      timed_.push_back(prefix + line);
    }
    calls_.push_back(line);
  }
  if (on_call_) on_call_(line);
}

class FakeHookFacility::Set : public HookSet {
 public:
  explicit Set(FakeHookFacility* owner) : owner_(owner) { owner_->sets_.Add(this); }
  ~Set() override {
    if (owner_ != nullptr) owner_->sets_.Remove(this);
  }
  void Detach() { owner_ = nullptr; }

 private:
  void DevicesChanged() override {}

  FakeHookFacility* owner_;
};

FakeHookFacility::~FakeHookFacility() {
  for (HookSet* s : sets_.sets()) static_cast<Set*>(s)->Detach();
}

std::unique_ptr<HookSet> FakeHookFacility::NewHookSet() { return std::make_unique<Set>(this); }

uint32_t FakeHookFacility::Sync() {
  ++sync_calls_;
  DeliverPending();
  return now_ms_;
}

void FakeHookFacility::Feed(HookEvent event) {
  now_ms_ = event.time_ms;
  pending_.push_back(std::move(event));
  if (dispatch_) {
    dispatch_([this] { DeliverPending(); });
  } else {
    DeliverPending();
  }
}

void FakeHookFacility::FeedInFlight(HookEvent event) {
  now_ms_ = event.time_ms;
  pending_.push_back(std::move(event));
}

void FakeHookFacility::DeliverPending() {
  while (!pending_.empty()) {
    HookEvent e = std::move(pending_.front());
    pending_.pop_front();
    sets_.DeliverToLive(e);
  }
}

HookEvent FakeHookFacility::Mouse(const std::string& name, uint32_t time_ms) {
  HookEvent e;
  e.message_name = name;
  e.time_ms = time_ms;
  return e;
}

HookEvent FakeHookFacility::Key(const std::string& name, int vk, uint32_t time_ms) {
  HookEvent e;
  e.message_name = name;
  e.time_ms = time_ms;
  e.is_key = true;
  e.key_code = vk;
  e.key_name = VirtualKeyName(vk);
  return e;
}

}  // namespace quillimo
