// Every option, declared once: its stored name and form, its flag on the
// command line with its --help text, and its item in the window's options
// menu. The store (OptionsToValues), the command line, --help and the menu
// are read from the table, so an option is one entry here plus what it does.
#ifndef QUILLIMO_OPTIONS_OPTION_TABLE_H_
#define QUILLIMO_OPTIONS_OPTION_TABLE_H_

#include <span>
#include <string>
#include <type_traits>
#include <variant>

#include "options/options.h"

namespace quillimo {

// The stored forms, each with the member of Options it keeps. Each reads
// what it writes; a text it does not write is refused.
// "0" or "1".
struct YesNoForm {
  bool Options::*field;
  std::string write(const Options& options) const;
  bool read(const std::string& text, Options* options) const;
};
// One of Player::kSpeeds, as the menu shows it without the sign: "0.25",
// "0.5", "1", "2", "4".
struct SpeedForm {
  double Options::*field;
  std::string write(const Options& options) const;
  bool read(const std::string& text, Options* options) const;
};
// A virtual-key code among KEYS by its name ("F3" to "F12"), or "none" for 0.
struct HotkeyForm {
  int Options::*field;
  std::string write(const Options& options) const;
  bool read(const std::string& text, Options* options) const;
};
// One of `names`, as it is.
struct NameForm {
  std::string Options::*field;
  std::span<const char* const> names;
  std::string write(const Options& options) const;
  bool read(const std::string& text, Options* options) const;
};
using StoredForm = std::variant<YesNoForm, SpeedForm, HotkeyForm, NameForm>;

enum class Written {
  kAlways,
  // A file of the defaults stays as it was before the option was there.
  kUnlessDefault,
};

// Which start reads a flag: a windowless replay's; the window's too (it may
// come without a script); or the window's alone (a usage error before one).
enum class FlagFor { kReplay, kReplayAndWindow, kWindow };

struct OptionFlag {
  const char* name = nullptr;  // "--speed"; nullptr: the option has no flag
  // The value's name in --help ("F"), given as the next argument or after
  // "="; nullptr: a switch, which takes none.
  const char* value = nullptr;
  const char* missing_value = nullptr;  // the usage error for a value left out
  FlagFor reads = FlagFor::kReplay;
  // Its --help text: the first line beside the flag, each further one (after
  // a '\n') below it. nullptr: none of its own (the usage line names it).
  const char* help = nullptr;
  // The platform writes its --help text (BackendHelp: which backends this
  // one has; none on Windows).
  bool platform_help = false;
};

enum class MenuItem {
  kNone,
  kCheck,      // a check item for a YesNoForm
  kSpeeds,     // a submenu of Player::kSpeeds
  kRecordKey,  // a submenu of none and KEYS
  kBackends,   // a submenu of the session's choice and the platform's names, where there are two
  kLanguages,  // a submenu of kLanguages, each by its own name
};

struct OptionMenu {
  MenuItem item = MenuItem::kNone;
  // The label: a text of the window's catalogs (po/), translated where it
  // is shown, unless it is not `translated` (it reads the same in every
  // language).
  const char* label = nullptr;
  bool translated = true;
  // The hooks take it as a recording begins: it cannot change during one.
  bool fixed_while_recording = false;
};

struct OptionSpec {
  const char* name;  // as stored
  StoredForm form;
  Written written = Written::kAlways;
  OptionFlag flag{};
  OptionMenu menu{};

  // Whether it keeps `member` of Options: what tells one option from
  // another where the table says what an option is but not what it does.
  template <class T>
  bool lives_in(T Options::*member) const {
    return std::visit(
        [member](const auto& form) {
          if constexpr (std::is_same_v<decltype(form.field), T Options::*>) {
            return form.field == member;
          } else {
            return false;
          }
        },
        form);
  }
  // Its value in `options`, in the stored form.
  std::string write(const Options& options) const;
  // Sets its value in `options` from the stored form; false, leaving it, for
  // a text that is not one.
  bool read(const std::string& text, Options* options) const;
  // Whether `options` holds its default.
  bool is_default(const Options& options) const;
};

// Every option, in the order the store writes them and the menu shows them.
std::span<const OptionSpec> OptionTable();

// The option whose flag `name` is ("--speed"), or nullptr.
const OptionSpec* OptionOfFlag(const std::string& name);

// The --help lines of the options' flags: a flag with a value first, then
// the switches, each in the table's order, and last the text the platform
// writes (`platform_help`, as it is) for the option whose help is its.
std::string FlagHelp(const std::string& platform_help);

}  // namespace quillimo

#endif  // QUILLIMO_OPTIONS_OPTION_TABLE_H_
