#include "playback/guardian.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace quillimo {
namespace {

// A button's press flag and the release flag it is let go with.
constexpr std::pair<uint32_t, uint32_t> kButtons[] = {
    {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP},
    {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP},
    {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP},
    {MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP},
};

// "+b FLAG DATA", "+k VK", or for a key pressed by its physical identity
// "+k VK SCAN FLAGS".
std::string Line(char sign, char what, uint32_t code, uint32_t data, uint32_t flags = 0) {
  std::string line{sign, what, ' '};
  line += std::to_string(code);
  if (what == 'b' || flags != 0) line += ' ' + std::to_string(data);
  if (flags != 0) line += ' ' + std::to_string(flags);
  line += '\n';
  return line;
}

constexpr uint32_t kPhysicalFlags = KEYEVENTF_SCANCODE | KEYEVENTF_EXTENDEDKEY;

// One field: a single blank, then a decimal number of at most `max`.
bool Field(std::string_view* text, uint32_t max, uint32_t* value) {
  if (text->size() < 2 || text->front() != ' ') return false;
  text->remove_prefix(1);
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), *value);
  if (ec != std::errc() || *value > max) return false;
  text->remove_prefix(static_cast<size_t>(end - text->data()));
  return true;
}

// A button's release flag with the data it goes with: a side button's
// which, 0 for the others. Nothing else is a button to let go of.
bool ReleasableButton(uint32_t flag, uint32_t data) {
  if (flag == MOUSEEVENTF_XUP) return data == XBUTTON1 || data == XBUTTON2;
  return data == 0 && std::any_of(std::begin(kButtons), std::end(kButtons),
                                  [flag](const auto& button) { return button.second == flag; });
}

}  // namespace

void GuardedInput::mouse_event(uint32_t flags, int dx, int dy, uint32_t data, uintptr_t extra) {
  for (const auto& [down, up] : kButtons) {
    if (flags & down) tell_(Line('+', 'b', up, down == MOUSEEVENTF_XDOWN ? data : 0));
  }
  target_.mouse_event(flags, dx, dy, data, extra);
  for (const auto& [down, up] : kButtons) {
    if (flags & up) tell_(Line('-', 'b', up, up == MOUSEEVENTF_XUP ? data : 0));
  }
}

void GuardedInput::keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t extra) {
  const bool release = (flags & KEYEVENTF_KEYUP) != 0;
  if (!release) tell_(Line('+', 'k', vk, scan, flags & kPhysicalFlags));
  target_.keybd_event(vk, scan, flags, extra);
  if (release) tell_(Line('-', 'k', vk, 0));
}

void GuardianState::Feed(std::string_view line) {
  // The lines are untrusted: whatever they say, what is kept can only be
  // let go of (a key by its code, a button by its release flag), so that
  // ReleaseAll never presses, turns a wheel or moves.
  if (line.size() < 2 || (line[0] != '+' && line[0] != '-') || (line[1] != 'k' && line[1] != 'b')) {
    return;
  }
  const bool pressed = line[0] == '+';
  Held h{line[1] == 'k', 0, 0};
  line.remove_prefix(2);
  if (h.is_key) {
    if (!Field(&line, 0xff, &h.code)) return;
    // A key pressed by its physical identity: its scan code and flags.
    if (pressed && !line.empty() &&
        (!Field(&line, 0xff, &h.data) || !Field(&line, kPhysicalFlags, &h.flags) ||
         (h.flags & ~kPhysicalFlags) != 0)) {
      return;
    }
  } else if (!Field(&line, UINT32_MAX, &h.code) || !Field(&line, UINT32_MAX, &h.data) ||
             !ReleasableButton(h.code, h.data)) {
    return;
  }
  if (!line.empty()) return;
  std::erase(held_, h);
  if (pressed) held_.push_back(h);
}

void GuardianState::ReleaseAll(InputServices& input) {
  while (!held_.empty()) {
    const Held h = held_.back();
    held_.pop_back();
    if (h.is_key) {
      input.keybd_event(static_cast<uint8_t>(h.code), static_cast<uint8_t>(h.data),
                        h.flags | KEYEVENTF_KEYUP, 0);
    } else {
      input.mouse_event(h.code, 0, 0, h.data, 0);
    }
  }
}

}  // namespace quillimo
