// A guardian process, with a connection whose end it reads: on Linux the
// small program quillimo-guardian beside this one, else (and on Windows)
// this very program started again in its "--guardian" mode. It learns from
// the lines told it what a run holds pressed, and lets go of that when the
// connection closes without its run having done so: the run was killed.
#ifndef QUILLIMO_PLATFORM_GUARDIAN_H_
#define QUILLIMO_PLATFORM_GUARDIAN_H_

#include <memory>
#include <string_view>

namespace quillimo {

inline constexpr char kGuardianFlag[] = "--guardian";
// The guardian program's file name, beside this program's (Linux).
inline constexpr char kGuardianProgram[] = "quillimo-guardian";

class InputServices;

class GuardianLink {
 public:
  virtual ~GuardianLink() = default;
  // Hands the guardian `line` (with its end); a guardian gone is ignored.
  virtual void Tell(std::string_view line) = 0;
  // Returns once the guardian can let go of keys, or a second after its
  // start at most; at once when it could already. A run calls it before its
  // first event, so that the guardian's start does not fall on the run's
  // first events. On Windows the pipe runs one way: it returns at once.
  virtual void AwaitReady() {}
};

// The guardian of this process's runs. On Linux it is started by the
// first AwaitReady (or Tell), so that nothing of it falls on the window's
// own start: the small guardian program is ready a few milliseconds later.
// On Windows it is started here, and not waited for. Null (and a line on
// standard error) when it cannot start on Windows; on Linux that line comes
// at the first use, and the link then ignores what it is told. Either way
// the run goes on unguarded.
std::unique_ptr<GuardianLink> StartGuardian();

// The guardian's, once it can let go of keys: tells its run so.
void GuardianReady();

// The guardian program's input (Linux): the X server's, the backend whose
// presses outlive their client. Throws std::runtime_error when it cannot be
// reached.
std::unique_ptr<InputServices> CreateGuardianInput();

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_GUARDIAN_H_
