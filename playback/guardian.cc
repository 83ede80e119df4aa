#include "playback/guardian.h"

#include <algorithm>
#include <charconv>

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

bool Number(std::string_view* text, uint32_t* value) {
  while (!text->empty() && text->front() == ' ') text->remove_prefix(1);
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), *value);
  if (ec != std::errc()) return false;
  text->remove_prefix(static_cast<size_t>(end - text->data()));
  return true;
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
  if (line.size() < 2 || (line[0] != '+' && line[0] != '-') || (line[1] != 'k' && line[1] != 'b')) {
    return;
  }
  const bool pressed = line[0] == '+';
  Held h{line[1] == 'k', 0, 0};
  line.remove_prefix(2);
  if (!Number(&line, &h.code) || (!h.is_key && !Number(&line, &h.data))) return;
  if (h.is_key && pressed && Number(&line, &h.data) && !Number(&line, &h.flags)) return;
  h.flags &= kPhysicalFlags;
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
