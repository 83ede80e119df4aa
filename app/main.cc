// The entry: prints the argument line, then replays a script given on the
// command line, or opens the window when there is none.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/gui_entry.h"
#include "app/interrupt.h"
#include "app/single_run.h"
#include "platform/clock.h"
#include "platform/input.h"

namespace {

constexpr char kUsage[] =
    "usage: quillimo                      open the window\n"
    "       quillimo SCRIPT [TIMES]       replay SCRIPT TIMES times (default 1) and exit\n"
    "       quillimo -- SCRIPT [TIMES]    the same, for a SCRIPT whose name starts with -\n"
    "       quillimo --help | --version\n"
    "\n"
    "TIMES is a whole number; 0 or less replays nothing. Exit status: 0 when the\n"
    "replay is done, 1 when it fails (the reason on standard error), 128 + the\n"
    "signal when interrupted (held keys and buttons are released first).\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace quillimo;
  std::vector<std::string> args(argv, argv + argc);
  std::cout << format_argument_line(args) << std::endl;

  // Options come first: --help, --version, and "--", after which the next
  // argument is the script even when its name starts with "--".
  size_t first = 1;
  if (args.size() > 1) {
    if (args[1] == "--help" || args[1] == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (args[1] == "--version") {
      std::cout << "quillimo " << QUILLIMO_VERSION << '\n';
      return 0;
    }
    if (args[1] == "--") first = 2;
  }
  if (args.size() <= first) {
    release_own_console();
    return gui_main(argc, argv);
  }
  const std::string& script = args[first];

  InterruptStop& interrupt = InterruptStop::Install();
  const int times = args.size() > first + 1 ? parse_times(args[first + 1]) : 1;
  std::unique_ptr<InputServices> input;
  auto get_input = [&input]() -> InputServices& {
    if (!input) input = InputServices::Create();
    return *input;
  };
  try {
    auto clock = Clock::Create();
    if (!single_run(script, times, get_input, *clock, &interrupt)) {
      std::cerr << script << ": replay interrupted by " << interrupt.signal_name()
                << "; held keys and buttons released\n";
      return interrupt.exit_status();
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
