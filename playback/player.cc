#include "playback/player.h"

#include <algorithm>
#include <cmath>

#include "playback/replay.h"

namespace quillimo {

namespace {

// A button's press flag and the release flag it is let go with.
constexpr std::pair<uint32_t, uint32_t> kButtons[] = {
    {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP},
    {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP},
    {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP},
    {MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP},
};

// What tells buttons of one release flag apart: a side button's which.
uint32_t Which(uint32_t up, uint32_t data) { return up == MOUSEEVENTF_XUP ? data : 0; }

}  // namespace

HeldInputs::HeldInputs(InputServices& target)
    : ForwardingInput(target),
      stop_hook_(
          [this] {
            std::lock_guard lock(mutex_);
            ReleaseAllLocked();
          },
          nullptr) {}

HeldInputs::~HeldInputs() = default;

void HeldInputs::SetCursorPos(int x, int y) {
  std::lock_guard lock(mutex_);
  target_.SetCursorPos(x, y);
}

Point HeldInputs::GetCursorPos() {
  std::lock_guard lock(mutex_);
  return target_.GetCursorPos();
}

void HeldInputs::mouse_event(uint32_t flags, int dx, int dy, uint32_t data, uintptr_t extra) {
  std::lock_guard lock(mutex_);
  uint32_t injected = flags;
  for (const auto& [down, up] : kButtons) {
    if ((flags & up) && !(flags & down) && LetGoAlready({false, up, Which(up, data)})) {
      injected &= ~up;
    }
  }
  // Nothing left to inject when the call was only such a release.
  if (injected != 0 || flags == 0) target_.mouse_event(injected, dx, dy, data, extra);
  for (const auto& [down, up] : kButtons) {
    if (flags & down) Press({false, up, Which(up, data)});
    if (flags & up) Release({false, up, Which(up, data)});
  }
}

void HeldInputs::keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t extra) {
  std::lock_guard lock(mutex_);
  if (flags & KEYEVENTF_KEYUP) {
    if (!LetGoAlready({true, vk})) target_.keybd_event(vk, scan, flags, extra);
    Release({true, vk});
  } else {
    target_.keybd_event(vk, scan, flags, extra);
    Press({true, vk, 0, scan, flags & (KEYEVENTF_SCANCODE | KEYEVENTF_EXTENDEDKEY)});
  }
}

void HeldInputs::Press(Held h) {
  std::erase(let_go_, h);
  // A repeated press (auto-repeat) is still one key to let go of.
  std::erase(held_, h);
  held_.push_back(h);
}

void HeldInputs::Release(Held h) { std::erase(held_, h); }

bool HeldInputs::LetGoAlready(Held h) { return std::erase(let_go_, h) != 0; }

void HeldInputs::ReleaseAll() {
  std::lock_guard lock(mutex_);
  ReleaseAllLocked();
  let_go_.clear();
}

bool HeldInputs::empty() const {
  std::lock_guard lock(mutex_);
  return held_.empty();
}

void HeldInputs::ReleaseAllLocked() {
  while (!held_.empty()) {
    Held h = held_.back();
    held_.pop_back();
    if (h.is_key) {
      target_.keybd_event(static_cast<uint8_t>(h.code), h.scan, h.key_flags | KEYEVENTF_KEYUP, 0);
    } else {
      target_.mouse_event(h.code, 0, 0, h.data, 0);
    }
    let_go_.push_back(h);
  }
}

Player::Player(InputServices& input, Clock& clock, const StopSource* stop, PlaySettings settings)
    : held_(input), clock_(clock), stop_(stop), settings_(settings) {}

bool Player::Pause(double delay_ms) {
  const TimePoint now = clock_.Now();
  if (!anchored_) {
    scheduled_ = now;
    anchored_ = true;
  }
  // A negative delay (hand-edited, or the hook clock wrapping) waits nothing.
  const double ms = std::clamp(delay_ms, 0.0, kMaxDelayMs);
  scheduled_ += std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::milli>(ms));
  // Late only because a key was held its floor: not a stall.
  if (now - std::max(scheduled_, held_back_until_) > kMaxLag) scheduled_ = now;
  if (scheduled_ > now && !clock_.WaitUntil(scheduled_, stop_)) return false;
  return stop_ == nullptr || !stop_->StopRequested();
}

Duration PassLength(const Script& script, double speed) {
  double ms = 0;
  for (const ReplayEntry& entry : script.entries) {
    ms += std::clamp(entry.delay_ms / speed, 0.0, Player::kMaxDelayMs);
  }
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::milli>(ms));
}

bool Player::PlayPass(const Script& script) {
  size_t played = 0;
  for (const ReplayEntry& entry : script.entries) {
    CheckEntry(entry, FaultStage::kDelay);
    if (!Pause(entry.delay_ms / settings_.speed)) return false;
    if (settings_.hold_floor_ms > 0 && entry.kind == EntryKind::kKey && entry.fault == nullptr &&
        !HoldFloor(entry)) {
      return false;
    }
    ReplayOneEntry(entry, held_, settings_.options);
    if (settings_.hold_floor_ms > 0 && entry.kind == EntryKind::kKey &&
        entry.message == Message::kKeyDown) {
      pressed_at_[entry.a & 0xff] = clock_.Now();
    }
    if (progress_) progress_->EntriesPlayed(++played);
  }
  return true;
}

bool Player::HoldFloor(const ReplayEntry& entry) {
  std::optional<TimePoint>& pressed = pressed_at_[entry.a & 0xff];
  if (entry.message != Message::kKeyUp || !pressed) return true;
  const TimePoint until =
      *pressed + std::chrono::duration_cast<Duration>(
                     std::chrono::duration<double, std::milli>(settings_.hold_floor_ms));
  pressed.reset();
  if (clock_.Now() >= until) return true;
  held_back_until_ = until;
  return clock_.WaitUntil(until, stop_) && (stop_ == nullptr || !stop_->StopRequested());
}

}  // namespace quillimo
