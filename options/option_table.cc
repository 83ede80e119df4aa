#include "options/option_table.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "options/hotkey_keys.h"
#include "playback/player.h"

namespace quillimo {
namespace {

// Marks a menu label as a text of the window's catalogs, as the window's own
// TrLater does (the catalogs' template is extracted by that name).
constexpr const char* TrLater(const char* source) { return source; }

// The names a stored value may hold, on every platform: a file is read the
// same wherever it was written.
constexpr const char* kBackends[] = {"x11", "wlroots", "uinput", "mutter"};

constexpr OptionSpec kTable[] = {
    {.name = "record_moves",
     .form = YesNoForm{&Options::record_moves},
     .menu = {.item = MenuItem::kCheck, .label = TrLater("录制鼠标移动")}},
    {.name = "all_buttons",
     .form = YesNoForm{&Options::all_buttons},
     .flag = {.name = "--all-buttons",
              .help = "also press the middle and side buttons and turn the wheels\n"
                      "(otherwise their entries only move the cursor)"},
     .menu = {.item = MenuItem::kCheck, .label = TrLater("滚轮、中键和侧键")}},
    {.name = "speed",
     .form = SpeedForm{&Options::speed},
     .flag = {.name = "--speed",
              .value = "F",
              .missing_value = "--speed needs a factor, such as 2 or 0.5",
              .help = "play F times as fast: pauses divided by F (0.25, 0.5, 2, 4 ...;\n"
                      "above 0, at most 1000)"},
     .menu = {.item = MenuItem::kSpeeds, .label = TrLater("播放速度")}},
    {.name = "record_key",
     .form = HotkeyForm{&Options::record_key},
     .menu = {.item = MenuItem::kRecordKey, .label = TrLater("录制热键")}},
    // The session's choice ("") is not written: a file of the defaults is
    // the same as before there was a choice.
    {.name = "backend",
     .form = NameForm{&Options::backend, kBackends},
     .written = Written::kUnlessDefault,
     .flag = {.name = "--backend",
              .value = "B",
              .missing_value = "--backend needs a name, such as wlroots",
              .reads = FlagFor::kReplayAndWindow,
              .platform_help = true},
     .menu = {.item = MenuItem::kBackends, .label = TrLater("回放方式")}},
    // The usage line names --lang: it is the window's, not a replay option.
    {.name = "language",
     .form = NameForm{&Options::language, kLanguages},
     .written = Written::kUnlessDefault,
     .flag = {.name = "--lang",
              .value = "en|zh",
              .missing_value = "--lang needs a language: en or zh",
              .reads = FlagFor::kWindow},
     // Readable in both languages, so that either finds it.
     .menu = {.item = MenuItem::kLanguages, .label = "Language / 语言", .translated = false}},
    {.name = "physical",
     .form = YesNoForm{&Options::physical},
     .written = Written::kUnlessDefault,
     .flag = {.name = "--physical",
              .help = "for games: keys by their recorded physical key (scan code),\n"
                      "whatever the layout, the recorded relative mouse motion too,\n"
                      "and each key held at least 30 ms"},
     .menu = {.item = MenuItem::kCheck,
              .label = TrLater("物理按键与相对移动"),
              .fixed_while_recording = true}},
};

// What the code that reads the table takes for granted.
consteval bool TableHolds() {
  for (const OptionSpec& option : kTable) {
    if (option.menu.item == MenuItem::kCheck && !std::holds_alternative<YesNoForm>(option.form)) {
      return false;
    }
    if (option.flag.name != nullptr &&
        (option.flag.value == nullptr) != (option.flag.missing_value == nullptr)) {
      return false;
    }
    for (const OptionSpec& other : kTable) {
      if (&other == &option) continue;
      if (std::string_view(other.name) == option.name) return false;
      if (other.flag.name != nullptr && option.flag.name != nullptr &&
          std::string_view(other.flag.name) == option.flag.name) {
        return false;
      }
    }
  }
  return true;
}
static_assert(TableHolds(),
              "a check item keeps a yes/no; a flag's value has its error; "
              "names and flags are each one option's");

constexpr auto kNames = [] {
  std::array<const char*, std::size(kTable)> names{};
  for (size_t i = 0; i < names.size(); ++i) names[i] = kTable[i].name;
  return names;
}();

std::string SpeedText(double speed) {
  if (speed == 0.25) return "0.25";
  if (speed == 0.5) return "0.5";
  return std::to_string(static_cast<int>(speed));
}

}  // namespace

const std::span<const char* const> kOptionNames = kNames;

std::span<const OptionSpec> OptionTable() { return kTable; }

std::string SpeedLabel(double speed) { return SpeedText(speed) + "\u00d7"; }

std::string YesNoForm::write(const Options& options) const { return options.*field ? "1" : "0"; }

bool YesNoForm::read(const std::string& text, Options* options) const {
  if (text != "0" && text != "1") return false;
  options->*field = text == "1";
  return true;
}

std::string SpeedForm::write(const Options& options) const { return SpeedText(options.*field); }

bool SpeedForm::read(const std::string& text, Options* options) const {
  const auto known = std::find_if(std::begin(Player::kSpeeds), std::end(Player::kSpeeds),
                                  [&](double s) { return SpeedText(s) == text; });
  if (known == std::end(Player::kSpeeds)) return false;
  options->*field = *known;
  return true;
}

std::string HotkeyForm::write(const Options& options) const {
  const int code = options.*field;
  if (code >= kFirstHotkeyCode && code < kFirstHotkeyCode + static_cast<int>(KEYS.size())) {
    return KEYS[code - kFirstHotkeyCode];
  }
  return "none";
}

bool HotkeyForm::read(const std::string& text, Options* options) const {
  if (text == "none") {
    options->*field = 0;
    return true;
  }
  const auto known = std::find(KEYS.begin(), KEYS.end(), text);
  if (known == KEYS.end()) return false;
  options->*field = kFirstHotkeyCode + static_cast<int>(known - KEYS.begin());
  return true;
}

std::string NameForm::write(const Options& options) const { return options.*field; }

bool NameForm::read(const std::string& text, Options* options) const {
  if (std::find(names.begin(), names.end(), text) == names.end()) return false;
  options->*field = text;
  return true;
}

std::string OptionSpec::write(const Options& options) const {
  return std::visit([&](const auto& f) { return f.write(options); }, form);
}

bool OptionSpec::read(const std::string& text, Options* options) const {
  return std::visit([&](const auto& f) { return f.read(text, options); }, form);
}

bool OptionSpec::is_default(const Options& options) const {
  return std::visit([&](const auto& f) { return options.*f.field == Options{}.*f.field; }, form);
}

const OptionSpec* OptionOfFlag(const std::string& name) {
  for (const OptionSpec& option : kTable) {
    if (option.flag.name != nullptr && name == option.flag.name) return &option;
  }
  return nullptr;
}

std::string FlagHelp(const std::string& platform_help) {
  // The flag and its value in a column of 16 after two blanks; the text
  // beside it and below it.
  constexpr size_t kColumn = 16;
  const std::string indent(2 + kColumn, ' ');
  std::string help;
  auto add = [&](const OptionFlag& flag) {
    std::string head = flag.name;
    if (flag.value != nullptr) head += std::string(" ") + flag.value;
    help += "  " + head;
    help += head.size() < kColumn ? std::string(kColumn - head.size(), ' ') : "\n" + indent;
    for (const char* c = flag.help; *c != '\0'; ++c) {
      help += *c;
      if (*c == '\n') help += indent;
    }
    help += '\n';
  };
  for (const bool with_value : {true, false}) {
    for (const OptionSpec& option : kTable) {
      const OptionFlag& flag = option.flag;
      if (flag.name != nullptr && flag.help != nullptr && (flag.value != nullptr) == with_value) {
        add(flag);
      }
    }
  }
  for (const OptionSpec& option : kTable) {
    if (option.flag.platform_help) {
      help += platform_help;
      break;
    }
  }
  return help;
}

}  // namespace quillimo
