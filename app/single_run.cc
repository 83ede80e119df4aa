#include "app/single_run.h"

#include <cctype>
#include <climits>

#include "playback/player.h"
#include "script/script.h"

namespace quillimo {

int ParseTimes(std::string_view text) {
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 1;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 1;
    if (value <= INT_MAX) value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::string FormatArgumentLine(const std::vector<std::string>& args) {
  std::string line = "[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ", ";
    line += '\'';
    for (char c : args[i]) {
      if (c == '\'' || c == '\\') line += '\\';
      line += c;
    }
    line += '\'';
  }
  line += ']';
  return line;
}

bool SingleRun(const std::string& path, int times, const std::function<InputServices&()>& input,
               Clock& clock, const StopSource* interrupt, PlaySettings settings) {
  const Script script = ReadScript(path);
  if (times <= 0 || script.entries.empty()) return true;
  Player player(input(), clock, interrupt, settings);
  try {
    for (int pass = 0; pass < times; ++pass) {
      if (!player.PlayPass(script)) {
        player.ReleaseHeld();
        return false;
      }
    }
  } catch (...) {
    player.ReleaseHeld();
    throw;
  }
  // The server keeps a key pressed through XTest down after we exit, and
  // auto-repeats it: a script that ends with a press must not leave it so.
  player.ReleaseHeld();
  return true;
}

}  // namespace quillimo
