#include "app/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "app/single_run.h"
#include "options/option_table.h"

namespace quillimo {
namespace {

// A factor such as "2", "0.25" or "1e0"; nothing else (no blanks, no "inf").
bool ParseSpeed(const std::string& text, double* speed) {
  if (text.empty() || text.find_first_of(" \t\n") != std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) return false;
  if (value <= 0 || value > 1000) return false;
  *speed = value;
  return true;
}

// What a flag does to the command line (its value given, when it takes
// one): "" or a usage error. Which flags there are, their values' forms and
// the error for a value left out are the option table's.
std::string ApplyFlag(const OptionSpec& option, const std::string& value, CommandLine* line) {
  if (option.lives_in(&Options::all_buttons)) {
    line->settings.options.all_buttons = true;
  } else if (option.lives_in(&Options::physical)) {
    line->settings = PhysicalPlaySettings(true, line->settings);
  } else if (option.lives_in(&Options::speed)) {
    if (!ParseSpeed(value, &line->settings.speed)) {
      return "--speed " + value + ": not a factor above 0 and at most 1000 (such as 2 or 0.5)";
    }
  } else if (option.lives_in(&Options::backend)) {
    line->backend = value;  // the platform checks the name
  } else if (option.lives_in(&Options::language)) {
    line->language = value;  // the window checks it
  }
  return "";
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  auto usage = [&](std::string error) {
    line.mode = CommandLine::Mode::kUsageError;
    line.error = std::move(error);
    return line;
  };
  if (args.size() >= 2 && (args[1] == "--help" || args[1] == "-h")) {
    line.mode = CommandLine::Mode::kHelp;
    return line;
  }
  if (args.size() >= 2 && args[1] == "--version") {
    line.mode = CommandLine::Mode::kVersion;
    return line;
  }
  size_t i = 1;
  bool options = false;               // options of a replay alone
  const char* window_flag = nullptr;  // a flag of the window's alone, given
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      break;
    }
    // `--name`, or `--name=VALUE` for a flag that takes a value.
    const size_t equals = a.find('=');
    const OptionSpec* option = OptionOfFlag(a.substr(0, equals));
    if (option != nullptr && option->flag.value == nullptr && equals != std::string::npos) {
      option = nullptr;
    }
    if (option == nullptr) {
      if (a.starts_with("-") && a.size() > 1) return usage("unknown option " + a);
      break;
    }
    std::string value;
    if (option->flag.value != nullptr) {
      // "" when none follows.
      if (equals != std::string::npos) {
        value = a.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      }
      if (value.empty()) return usage(option->flag.missing_value);
    }
    if (std::string refused = ApplyFlag(*option, value, &line); !refused.empty()) {
      return usage(std::move(refused));
    }
    switch (option->flag.reads) {
      case FlagFor::kReplay:
        options = true;
        break;
      case FlagFor::kReplayAndWindow:
        break;
      case FlagFor::kWindow:
        window_flag = option->flag.name;
        break;
    }
  }
  if (i >= args.size()) {
    if (options) return usage("the options are for a replay: a SCRIPT must follow them");
    return line;  // the window
  }
  if (window_flag != nullptr) {
    return usage(std::string(window_flag) + " is the window's: a replay has no window");
  }
  line.mode = CommandLine::Mode::kReplay;
  line.script = args[i];
  if (i + 1 < args.size()) line.times = ParseTimes(args[i + 1]);
  return line;
}

}  // namespace quillimo
