// The user's options beyond the window's controls, kept between starts: what
// a recording holds besides the buttons and keys, how fast runs play, and a
// record hotkey. With every option at its default the program behaves as if
// there were none. Each option is declared once, in options/option_table.cc:
// its stored form, its flag and its menu item.
#ifndef QUILLIMO_OPTIONS_OPTIONS_H_
#define QUILLIMO_OPTIONS_OPTIONS_H_

#include <map>
#include <span>
#include <string>
#include <vector>

namespace quillimo {

struct Options {
  bool record_moves = false;
  bool all_buttons = false;     // wheel, middle and side buttons
  double speed = 1;             // one of Player::kSpeeds
  int record_key = 0;           // a virtual-key code among KEYS, or 0 for none
  std::string backend{};        // what runs inject through; "" the session's choice
  std::string language = "zh";  // the window's: one of kLanguages
  // Keys by their physical identity and the mouse's own motion, recorded
  // and replayed, each key held at least kHoldFloorMs: for games.
  bool physical = false;
  bool operator==(const Options&) const = default;
};

// As stored (the forms are the table's, option_table.cc): "record_moves" and
// "all_buttons" "0" or "1", "speed" "0.25" to "4", "record_key" "none" or
// "F3" to "F12"; "backend" "x11", "wlroots", "uinput" or "mutter", and only
// when one is chosen (a platform with one backend never
// writes it); "language" "en", and only when it is not the default "zh";
// "physical" "1", and only when it is on.
std::map<std::string, std::string> OptionsToValues(const Options& options);

// Every name a stored value may have, in the order the store writes them.
extern const std::span<const char* const> kOptionNames;

// The window's languages: Chinese (its texts as written) and English.
inline constexpr const char* kLanguages[] = {"zh", "en"};

// Reads stored values; a missing one takes its default. Returns false when
// a value is there but not one of the stored forms (`*options` then holds
// the defaults for those, and `bad`, if given, their names).
bool OptionsFromValues(const std::map<std::string, std::string>& values, Options* options,
                       std::vector<std::string>* bad = nullptr);

// The speeds of the menu, and their labels ("0.25×" ...).
std::string SpeedLabel(double speed);

}  // namespace quillimo

#endif  // QUILLIMO_OPTIONS_OPTIONS_H_
