// The entry: prints the argument line, then replays a script given on the
// command line, or opens the window when there is none.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/gui_entry.h"
#include "app/interrupt.h"
#include "app/single_run.h"
#include "platform/clock.h"
#include "platform/input.h"

int main(int argc, char** argv) {
  using namespace quillimo;
  std::vector<std::string> args(argv, argv + argc);
  std::cout << format_argument_line(args) << std::endl;

  if (args.size() < 2) return gui_main(argc, argv);

  InterruptStop& interrupt = InterruptStop::Install();
  const int times = args.size() > 2 ? parse_times(args[2]) : 1;
  std::unique_ptr<InputServices> input;
  auto get_input = [&input]() -> InputServices& {
    if (!input) input = InputServices::Create();
    return *input;
  };
  try {
    auto clock = Clock::Create();
    if (!single_run(args[1], times, get_input, *clock, &interrupt)) {
      std::cerr << args[1] << ": replay interrupted by " << interrupt.signal_name()
                << "; held keys and buttons released\n";
      return interrupt.exit_status();
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
