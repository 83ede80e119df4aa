// Windows has one input backend, its own: nothing to choose.
#include "platform/backend.h"

namespace quillimo {

std::string ForceBackend(const std::string& name) {
  if (name.empty()) return "";
  return "--backend " + name + ": Windows has one backend, its own";
}

std::string BackendHelp() { return ""; }

}  // namespace quillimo
