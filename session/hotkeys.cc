#include "session/hotkeys.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quillimo {

int KeepApart(int changed, int other, int third) {
  if (changed < 0) return changed;  // no key (the record key's "none")
  while (changed == other || changed == third) {
    changed = (changed + 1) % static_cast<int>(KEYS.size());
  }
  return changed;
}

std::optional<int> ParseKeyCode(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  auto blank = [&](size_t i) { return std::isspace(static_cast<unsigned char>(text[i])) != 0; };
  while (begin < end && blank(begin)) ++begin;
  while (end > begin && blank(end - 1)) --end;
  if (begin < end && text[begin] == '+') ++begin;
  int value = 0;
  const char* first = text.data() + begin;
  const char* last = text.data() + end;
  if (first == last) return std::nullopt;
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

std::optional<int> TypedRepeatCount(const std::string& text) {
  long long value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  while (first != last && std::isspace(static_cast<unsigned char>(*first))) ++first;
  if (first != last && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ptr == first || ptr != last) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return (first < last && *first == '-') ? 0 : 1000;
  if (ec != std::errc()) return std::nullopt;
  return static_cast<int>(std::clamp<long long>(value, 0, 1000));
}

HotkeyAction HotkeyActionFor(int vk, const std::string& start_text, const std::string& stop_text) {
  if (ParseKeyCode(start_text) == vk) return HotkeyAction::kStart;
  if (ParseKeyCode(stop_text) == vk) return HotkeyAction::kStop;
  return HotkeyAction::kNone;
}

}  // namespace quillimo
