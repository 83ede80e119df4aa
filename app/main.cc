// The entry: prints the argument line, then replays a script given on the
// command line, or opens the window when there is none.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "app/command_line.h"
#include "app/console.h"
#include "app/guardian_main.h"
#include "app/interrupt.h"
#include "app/single_run.h"
#include "options/option_table.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/guardian.h"
#include "platform/input.h"
#include "playback/guardian.h"
#include "ui/gui_main.h"

namespace {

constexpr char kUsageHead[] =
    "usage: quillimo [--lang en|zh]       open the window (in English, or Chinese as\n"
    "                                     by default; kept as the window's choice)\n"
    "       quillimo [OPTIONS] SCRIPT [TIMES]\n"
    "                                     replay SCRIPT TIMES times (default 1) and exit\n"
    "       quillimo [OPTIONS] -- SCRIPT [TIMES]\n"
    "                                     the same, for a SCRIPT whose name starts with -\n"
    "       quillimo --help | --version\n"
    "\n"
    "Options (the window's own options do not apply here):\n";

constexpr char kUsageTail[] =
    "\n"
    "TIMES is a whole number; 0 or less replays nothing. Exit status: 0 when the\n"
    "replay is done, 1 when it fails (the reason on standard error), 2 for a usage\n"
    "error, 128 + the signal when interrupted (held keys and buttons are released\n"
    "first).\n";

// The options' lines come from the option table; the one that chooses the
// injector the platform tells.
std::string Usage() {
  return kUsageHead + quillimo::FlagHelp(quillimo::BackendHelp()) + kUsageTail;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quillimo;
  if (argc == 2 && std::string(argv[1]) == kGuardianFlag) {
    // Outlives a killed run by design.
    IgnoreInterrupts();
    std::unique_ptr<InputServices> input;
    try {
      // The backend whose presses outlive their process (Windows has one
      // backend and takes no name).
      input = CreateBackend("x11");
    } catch (const std::exception& e) {
      std::cerr << "quillimo guardian: " << e.what() << '\n';
      return 1;
    }
    GuardianReady();
    return RunGuardian(std::cin, *input);
  }
  const std::vector<std::string> args = Utf8Arguments(argc, argv);
  std::cout << FormatArgumentLine(args) << std::endl;

  CommandLine line = ParseCommandLine(args);
  if (line.mode == CommandLine::Mode::kReplay || line.mode == CommandLine::Mode::kWindow) {
    if (std::string refused = ForceBackend(line.backend); !refused.empty()) {
      line.mode = CommandLine::Mode::kUsageError;
      line.error = refused;
    }
  }
  switch (line.mode) {
    case CommandLine::Mode::kHelp:
      std::cout << Usage();
      return 0;
    case CommandLine::Mode::kVersion:
      std::cout << "quillimo " << QUILLIMO_VERSION << '\n';
      return 0;
    case CommandLine::Mode::kUsageError:
      std::cerr << "quillimo: " << line.error << "\n" << Usage();
      return 2;
    case CommandLine::Mode::kWindow: {
      if (!line.language.empty()) {
        if (const std::string refused = SetWindowLanguage(line.language); !refused.empty()) {
          std::cerr << "quillimo: " << refused << "\n" << Usage();
          return 2;
        }
      }
      ReleaseOwnConsole();
      // A termination request (a signal; the console closing on Windows)
      // closes the window as its close button does, before any thread of
      // the window's has started.
      InterruptStop& interrupt = InterruptStop::Install();
      interrupt.set_listener(RequestWindowClose);
      return GuiMain(argc, argv);
    }
    case CommandLine::Mode::kReplay:
      break;
  }
  const std::string& script = line.script;

  InterruptStop& interrupt = InterruptStop::Install();
  const int times = line.times;
  std::unique_ptr<InputServices> input;
  std::unique_ptr<GuardianLink> guardian;
  std::unique_ptr<GuardedInput> guarded;
  auto get_input = [&]() -> InputServices& {
    if (!input) {
      input = InputServices::Create();
      // The X server keeps a killed client's XTest presses down, as Windows
      // does SendInput's; the compositors and the kernel let go of a gone
      // client's or device's.
      if (HeldInputOutlivesProcess(ForcedBackend())) guardian = StartGuardian();
      if (guardian) {
        // Its start is not to fall on the run's first events.
        guardian->AwaitReady();
        guarded = std::make_unique<GuardedInput>(
            *input, [&guardian](std::string_view line) { guardian->Tell(line); });
      }
    }
    return guarded ? static_cast<InputServices&>(*guarded) : *input;
  };
  try {
    auto clock = Clock::Create();
    if (!SingleRun(script, times, get_input, *clock, &interrupt, line.settings)) {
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
