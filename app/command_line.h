// The command line: the window, or a windowless replay with its options.
#ifndef QUILLIMO_APP_COMMAND_LINE_H_
#define QUILLIMO_APP_COMMAND_LINE_H_

#include <string>
#include <vector>

#include "playback/player.h"

namespace quillimo {

struct CommandLine {
  enum class Mode { kWindow, kReplay, kHelp, kVersion, kUsageError };
  Mode mode = Mode::kWindow;
  std::string script;
  int times = 1;
  PlaySettings settings;
  std::string backend;   // --backend NAME: the platform checks the name
  std::string language;  // --lang NAME, for the window: the window checks it
  std::string error;     // for kUsageError: what is wrong, in one line
};

// Reads `args` (the program first): [OPTIONS] [--] SCRIPT [TIMES], or
// --help / --version first. The options are the flags of the option table
// (options/option_table.cc; `quillimo --help` lists them). Options stand
// before the script; "--" ends them, so a script whose name starts with "-"
// can follow. A speed must be a number above 0 (at most 1000). Arguments
// after TIMES are ignored; without a script the window opens, which only the
// flags the window reads too (--backend, --lang) may precede.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace quillimo

#endif  // QUILLIMO_APP_COMMAND_LINE_H_
