#include "app/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "app/single_run.h"

namespace quillimo {
namespace {

// A factor such as "2", "0.25" or "1e0"; nothing else (no blanks, no "inf").
bool parse_speed(const std::string& text, double* speed) {
  if (text.empty() || text.find_first_of(" \t\n") != std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) return false;
  if (value <= 0 || value > 1000) return false;
  *speed = value;
  return true;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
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
  bool options = false;  // options of a replay alone
  // The value of `--name VALUE` or `--name=VALUE` at args[i] ("" when none
  // follows), moving past it; nothing for another argument.
  auto option_value = [&](const std::string& name) -> std::optional<std::string> {
    const std::string& a = args[i];
    if (a == name) return i + 1 < args.size() ? args[++i] : std::string();
    if (a.starts_with(name + "=")) return a.substr(name.size() + 1);
    return std::nullopt;
  };
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--all-buttons") {
      line.settings.options.all_buttons = true;
    } else if (a == "--physical") {
      line.settings = PhysicalPlaySettings(true, line.settings);
    } else if (std::optional<std::string> value = option_value("--speed")) {
      if (value->empty()) return usage("--speed needs a factor, such as 2 or 0.5");
      if (!parse_speed(*value, &line.settings.speed)) {
        return usage("--speed " + *value +
                     ": not a factor above 0 and at most 1000 (such as 2 or 0.5)");
      }
    } else if (std::optional<std::string> value = option_value("--backend")) {
      if (value->empty()) return usage("--backend needs a name, such as wlroots");
      line.backend = *value;
      continue;  // the window takes it too
    } else if (std::optional<std::string> value = option_value("--lang")) {
      if (value->empty()) return usage("--lang needs a language: en or zh");
      line.language = *value;
      continue;  // the window's alone: checked below
    } else if (a.starts_with("-") && a.size() > 1) {
      return usage("unknown option " + a);
    } else {
      break;
    }
    options = true;
  }
  if (i >= args.size()) {
    if (options) return usage("the options are for a replay: a SCRIPT must follow them");
    return line;  // the window
  }
  if (!line.language.empty()) return usage("--lang is the window's: a replay has no window");
  line.mode = CommandLine::Mode::kReplay;
  line.script = args[i];
  if (i + 1 < args.size()) line.times = parse_times(args[i + 1]);
  return line;
}

}  // namespace quillimo
