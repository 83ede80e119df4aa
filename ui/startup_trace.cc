#include "ui/startup_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace quillimo {

void StartupPhase(const char* phase) {
  static const bool on = std::getenv("QUILLIMO_STARTUP_TRACE") != nullptr;
  if (!on) return;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  std::fprintf(stderr, "quillimo startup %s %lld\n", phase,
               static_cast<long long>(std::chrono::nanoseconds(now).count()));
}

}  // namespace quillimo
