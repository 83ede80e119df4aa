#include "session/own_keys.h"

namespace quillimo {

void OwnKeyReleases::keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t extra) {
  if (flags & KEYEVENTF_KEYUP) {
    // Noted before it is sent: the hooks may bring it before the call returns.
    std::lock_guard lock(mutex_);
    Noted& noted = noted_[vk];
    ++noted.count;
    noted.last = now_();
  }
  ForwardingInput::keybd_event(vk, scan, flags, extra);
}

bool OwnKeyReleases::Take(int vk) {
  if (vk < 0 || vk >= static_cast<int>(noted_.size())) return false;
  std::lock_guard lock(mutex_);
  Noted& noted = noted_[vk];
  if (noted.count > 0 && now_() - noted.last > kWait) noted.count = 0;
  if (noted.count == 0) return false;
  --noted.count;
  return true;
}

}  // namespace quillimo
