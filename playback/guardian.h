// What a run holds pressed, told as it goes to a guardian: a process of its
// own that outlives a killed player and lets go of what it held (the X
// server keeps a dead client's XTest presses down and auto-repeats them).
//
// The player's side writes one line a change: "+k VK" before a key is
// pressed ("+k VK SCAN FLAGS" for one pressed by its physical identity, let
// go the same way), "-k VK" after it is released, "+b FLAG DATA" /
// "-b FLAG DATA" for a button (FLAG its MOUSEEVENTF_ release flag, DATA
// which side button).
// Told before a press and after a release, the guardian never misses what
// is held; at worst it lets go of a key once more.
#ifndef QUILLIMO_PLAYBACK_GUARDIAN_H_
#define QUILLIMO_PLAYBACK_GUARDIAN_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"

namespace quillimo {

// Passes input on to `target` and tells `tell` what it presses and releases.
class GuardedInput : public ForwardingInput {
 public:
  GuardedInput(InputServices& target, std::function<void(std::string_view)> tell)
      : ForwardingInput(target), tell_(std::move(tell)) {}

  void mouse_event(uint32_t flags, int dx, int dy, uint32_t data, uintptr_t extra) override;
  void keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t extra) override;

 private:
  std::function<void(std::string_view)> tell_;
};

// The guardian's side: what the lines say is held, and letting go of it.
class GuardianState {
 public:
  // One line as GuardedInput writes it (without its end); others are
  // ignored, and so is a "+b" whose flag is not a button's release flag.
  void Feed(std::string_view line);
  // Releases everything held through `input`, the last pressed first: key
  // releases and button releases only, whatever was fed.
  void ReleaseAll(InputServices& input);
  bool empty() const { return held_.empty(); }

 private:
  struct Held {
    bool is_key;
    uint32_t code;
    uint32_t data;       // a side button's which; a physical key's scan code
    uint32_t flags = 0;  // a physical key's KEYEVENTF_ flags
    // One key or button, however it was pressed.
    bool operator==(const Held& o) const {
      return is_key == o.is_key && code == o.code && (is_key || data == o.data);
    }
  };
  std::vector<Held> held_;
};

}  // namespace quillimo

#endif  // QUILLIMO_PLAYBACK_GUARDIAN_H_
