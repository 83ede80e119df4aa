// quillimo-guardian: the guardian (platform/guardian.h) as a program of its
// own, which links no toolkit and so starts in a few milliseconds. The
// main program keeps its "--guardian" mode for a copy of it that has no
// guardian program beside it.
#include <iostream>
#include <memory>

#include "app/guardian_main.h"
#include "app/interrupt.h"
#include "platform/guardian.h"

int main() {
  using namespace quillimo;
  // Outlives a killed run by design.
  IgnoreInterrupts();
  std::unique_ptr<InputServices> input;
  try {
    input = CreateGuardianInput();
  } catch (const std::exception& e) {
    std::cerr << "quillimo guardian: " << e.what() << '\n';
    return 1;
  }
  GuardianReady();
  return RunGuardian(std::cin, *input);
}
