#include "app/guardian_main.h"

#include <string>

#include "playback/guardian.h"

namespace quillimo {

int RunGuardian(std::istream& in, InputServices& input) {
  GuardianState held;
  std::string line;
  while (std::getline(in, line)) held.Feed(line);
  // A run that ended let go of everything and told so: nothing is left.
  held.ReleaseAll(input);
  return 0;
}

}  // namespace quillimo
