// The key releases the session's runs inject, so that the hotkeys can tell
// them from anyone else's. The hooks mark every synthetic event as injected,
// ours and another program's alike (on X11 all of it comes through the one
// XTest device, and the tests play the user with it), so a run's own release
// is known by matching it against what the run sent: a script that ends with
// the start key's release would otherwise start itself again, its release
// reaching the hotkey just after the run has ended.
#ifndef QUILLIMO_SESSION_OWN_KEYS_H_
#define QUILLIMO_SESSION_OWN_KEYS_H_

#include <array>
#include <functional>
#include <mutex>

#include "platform/clock.h"
#include "platform/input.h"

namespace quillimo {

// Passes input on and notes each key release, for the hotkeys to take.
class OwnKeyReleases : public ForwardingInput {
 public:
  // How long a noted release waits for the hooks to bring it (they bring
  // it within milliseconds; a release the platform never delivered, a
  // refused injection, must not wait for another program's).
  static constexpr Duration kWait = std::chrono::seconds(5);

  // `now`: the time on a monotonic clock of real time (the hooks bring
  // events in real time, whatever clock the runs wait on).
  OwnKeyReleases(InputServices& target, std::function<TimePoint()> now)
      : ForwardingInput(target), now_(std::move(now)) {}

  void keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t extra) override;

  // For an injected release of `vk` the hooks saw: whether it is one noted
  // here and not taken yet; it is taken. Releases come to the hooks in the
  // order they were sent, so a count of each key's tells them apart.
  bool Take(int vk);

 private:
  struct Noted {
    int count = 0;
    TimePoint last{};  // when the last of them was sent
  };
  std::function<TimePoint()> now_;
  std::mutex mutex_;
  std::array<Noted, 256> noted_{};
};

}  // namespace quillimo

#endif  // QUILLIMO_SESSION_OWN_KEYS_H_
