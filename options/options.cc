#include "options/options.h"

#include <variant>

#include "options/option_table.h"

namespace quillimo {

std::map<std::string, std::string> OptionsToValues(const Options& options) {
  std::map<std::string, std::string> values;
  for (const OptionSpec& option : OptionTable()) {
    if (option.written == Written::kUnlessDefault && option.is_default(options)) continue;
    values[option.name] = option.write(options);
  }
  return values;
}

bool OptionsFromValues(const std::map<std::string, std::string>& values, Options* options,
                       std::vector<std::string>* bad) {
  *options = Options{};
  if (bad != nullptr) bad->clear();
  bool ok = true;
  // The yes/no values are read first, so that the names of bad ones come in
  // the order the store has always reported them.
  for (const bool yes_no : {true, false}) {
    for (const OptionSpec& option : OptionTable()) {
      if (std::holds_alternative<YesNoForm>(option.form) != yes_no) continue;
      const auto it = values.find(option.name);
      if (it == values.end() || option.read(it->second, options)) continue;
      ok = false;
      if (bad != nullptr) bad->push_back(option.name);
    }
  }
  return ok;
}

}  // namespace quillimo
