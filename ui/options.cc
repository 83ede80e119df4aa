#include "ui/options.h"

#include <algorithm>

#include "playback/player.h"
#include "session/hotkeys.h"

namespace quillimo {
namespace {

std::string speed_text(double speed) {
  if (speed == 0.25) return "0.25";
  if (speed == 0.5) return "0.5";
  return std::to_string(static_cast<int>(speed));
}

// The names a stored value may hold, on every platform: a file is read the
// same wherever it was written.
constexpr const char* kBackends[] = {"x11", "wlroots", "uinput", "mutter"};

}  // namespace

std::map<std::string, std::string> options_to_values(const Options& options) {
  std::string key = "none";
  if (options.record_key >= kFirstHotkeyCode &&
      options.record_key < kFirstHotkeyCode + static_cast<int>(KEYS.size())) {
    key = KEYS[options.record_key - kFirstHotkeyCode];
  }
  std::map<std::string, std::string> values{{"record_moves", options.record_moves ? "1" : "0"},
                                            {"all_buttons", options.all_buttons ? "1" : "0"},
                                            {"speed", speed_text(options.speed)},
                                            {"record_key", key}};
  if (!options.backend.empty()) values["backend"] = options.backend;
  if (options.language != Options{}.language) values["language"] = options.language;
  if (options.physical) values.emplace("physical", "1");
  return values;
}

bool options_from_values(const std::map<std::string, std::string>& values, Options* options,
                         std::vector<std::string>* bad) {
  *options = Options{};
  if (bad != nullptr) bad->clear();
  bool ok = true;
  auto refuse = [&](const char* name) {
    ok = false;
    if (bad != nullptr) bad->push_back(name);
  };
  auto flag = [&](const char* name, bool* out) {
    const auto it = values.find(name);
    if (it == values.end()) return;
    if (it->second == "0" || it->second == "1") {
      *out = it->second == "1";
    } else {
      refuse(name);
    }
  };
  flag("record_moves", &options->record_moves);
  flag("all_buttons", &options->all_buttons);
  flag("physical", &options->physical);
  if (const auto it = values.find("speed"); it != values.end()) {
    const auto known = std::find_if(std::begin(Player::kSpeeds), std::end(Player::kSpeeds),
                                    [&](double s) { return speed_text(s) == it->second; });
    if (known != std::end(Player::kSpeeds)) {
      options->speed = *known;
    } else {
      refuse("speed");
    }
  }
  if (const auto it = values.find("record_key"); it != values.end() && it->second != "none") {
    const auto known = std::find(KEYS.begin(), KEYS.end(), it->second);
    if (known != KEYS.end()) {
      options->record_key = kFirstHotkeyCode + static_cast<int>(known - KEYS.begin());
    } else {
      refuse("record_key");
    }
  }
  if (const auto it = values.find("backend"); it != values.end()) {
    if (std::find(std::begin(kBackends), std::end(kBackends), it->second) != std::end(kBackends)) {
      options->backend = it->second;
    } else {
      refuse("backend");
    }
  }
  if (const auto it = values.find("language"); it != values.end()) {
    if (std::find(std::begin(kLanguages), std::end(kLanguages), it->second) !=
        std::end(kLanguages)) {
      options->language = it->second;
    } else {
      refuse("language");
    }
  }
  return ok;
}

std::string speed_label(double speed) { return speed_text(speed) + "\u00d7"; }

}  // namespace quillimo
