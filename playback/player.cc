#include "playback/player.h"

#include <algorithm>
#include <cmath>

#include "playback/replay.h"

namespace quillimo {

void HeldInputs::mouse_event(uint32_t flags, int dx, int dy, uint32_t data, uintptr_t extra) {
  target_.mouse_event(flags, dx, dy, data, extra);
  if (flags & MOUSEEVENTF_LEFTDOWN) Press({false, MOUSEEVENTF_LEFTUP});
  if (flags & MOUSEEVENTF_LEFTUP) Release({false, MOUSEEVENTF_LEFTUP});
  if (flags & MOUSEEVENTF_RIGHTDOWN) Press({false, MOUSEEVENTF_RIGHTUP});
  if (flags & MOUSEEVENTF_RIGHTUP) Release({false, MOUSEEVENTF_RIGHTUP});
  if (flags & MOUSEEVENTF_MIDDLEDOWN) Press({false, MOUSEEVENTF_MIDDLEUP});
  if (flags & MOUSEEVENTF_MIDDLEUP) Release({false, MOUSEEVENTF_MIDDLEUP});
  if (flags & MOUSEEVENTF_XDOWN) Press({false, MOUSEEVENTF_XUP, data});
  if (flags & MOUSEEVENTF_XUP) Release({false, MOUSEEVENTF_XUP, data});
}

void HeldInputs::keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t extra) {
  target_.keybd_event(vk, scan, flags, extra);
  if (flags & KEYEVENTF_KEYUP) {
    Release({true, vk});
  } else {
    Press({true, vk, 0, scan, flags & (KEYEVENTF_SCANCODE | KEYEVENTF_EXTENDEDKEY)});
  }
}

void HeldInputs::Press(Held h) {
  // A repeated press (auto-repeat) is still one key to let go of.
  std::erase(held_, h);
  held_.push_back(h);
}

void HeldInputs::Release(Held h) { std::erase(held_, h); }

void HeldInputs::ReleaseAll() {
  while (!held_.empty()) {
    Held h = held_.back();
    held_.pop_back();
    if (h.is_key) {
      target_.keybd_event(static_cast<uint8_t>(h.code), h.scan, h.key_flags | KEYEVENTF_KEYUP, 0);
    } else {
      target_.mouse_event(h.code, 0, 0, h.data, 0);
    }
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

bool Player::PlayPass(const Script& script) {
  for (const ReplayEntry& entry : script.entries) {
    check_entry(entry, FaultStage::kDelay);
    if (!Pause(entry.delay_ms / settings_.speed)) return false;
    if (settings_.hold_floor_ms > 0 && entry.kind == EntryKind::kKey && entry.fault == nullptr &&
        !HoldFloor(entry)) {
      return false;
    }
    replay_entry(entry, held_, settings_.options);
    if (settings_.hold_floor_ms > 0 && entry.kind == EntryKind::kKey &&
        entry.message == Message::kKeyDown) {
      pressed_at_[entry.a & 0xff] = clock_.Now();
    }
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
