// The baseline player of replay_timing_bench: the obvious loop, a relative
// sleep of each entry's delay and then the entry, over the same X11 backend
// as quillimo. Its lateness piles up over a long script.
//
//   naive_player SCRIPT
#include <chrono>
#include <iostream>
#include <thread>

#include "platform/input.h"
#include "playback/replay.h"
#include "script/script.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: naive_player SCRIPT\n";
    return 2;
  }
  try {
    const quillimo::Script script = quillimo::ReadScript(argv[1]);
    auto input = quillimo::InputServices::Create();
    for (const quillimo::ReplayEntry& entry : script.entries) {
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(entry.delay_ms));
      quillimo::ReplayOneEntry(entry, *input);
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
