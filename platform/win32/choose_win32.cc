// Windows has one input backend, its own: nothing to choose.
#include "platform/backend.h"
#include "platform/input.h"

namespace quillimo {

std::string ForceBackend(const std::string& name) {
  if (name.empty()) return "";
  return "--backend " + name + ": Windows has one backend, its own";
}

std::string ForcedBackend() { return ""; }

std::vector<std::string> BackendNames() { return {}; }

std::vector<std::string> SessionBackends() { return {}; }

std::unique_ptr<InputServices> CreateBackend(const std::string&) { return InputServices::Create(); }

std::string BackendHelp() { return ""; }

// SendInput's presses stay down after the process dies.
bool HeldInputOutlivesProcess(const std::string&) { return true; }

}  // namespace quillimo
