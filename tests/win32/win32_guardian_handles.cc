// The guardian a run starts gets only the handles it needs: this program
// makes an inheritable event (as another part of a process may, for a child
// of its own), starts its guardian the way a run does (this program again,
// "--guardian"), and the guardian says whether that event is among its
// handles. Exit status 0 when it is not.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/guardian.h"

namespace {

constexpr char kHandleVariable[] = "QUILLIMO_TEST_HANDLE";
constexpr char kNamesVariable[] = "QUILLIMO_TEST_NAMES";

// The guardian's side: the event's handle value, made in the run, looked up
// in this process; the answer by one of two named events; then, as a
// guardian, it waits for its pipe to close.
int Guardian() {
  const char* value = std::getenv(kHandleVariable);
  const char* names = std::getenv(kNamesVariable);
  if (value == nullptr || names == nullptr) return 2;
  const HANDLE seen = reinterpret_cast<HANDLE>(std::strtoull(value, nullptr, 16));
  DWORD flags = 0;
  // Made signalled: another handle that happens to have the same value is
  // not that.
  const bool inherited =
      GetHandleInformation(seen, &flags) && WaitForSingleObject(seen, 0) == WAIT_OBJECT_0;
  const std::string answer = std::string(names) + (inherited ? "-inherited" : "-clean");
  const HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, answer.c_str());
  if (event != nullptr) SetEvent(event);
  char buffer[256];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) &&
         got > 0) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], quillimo::kGuardianFlag) == 0) return Guardian();
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const HANDLE other = CreateEventA(&inheritable, TRUE, TRUE, nullptr);
  const std::string names =
      "Local\\quillimo-guardian-handles-" + std::to_string(GetCurrentProcessId());
  const HANDLE answers[] = {CreateEventA(nullptr, TRUE, FALSE, (names + "-clean").c_str()),
                            CreateEventA(nullptr, TRUE, FALSE, (names + "-inherited").c_str())};
  if (other == nullptr || answers[0] == nullptr || answers[1] == nullptr) {
    std::printf("cannot make the events (%lu)\n", GetLastError());
    return 2;
  }
  char value[32];
  std::snprintf(value, sizeof value, "%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(other)));
  SetEnvironmentVariableA(kHandleVariable, value);
  SetEnvironmentVariableA(kNamesVariable, names.c_str());
  std::unique_ptr<quillimo::GuardianLink> link = quillimo::StartGuardian();
  if (!link) {
    std::printf("no guardian started\n");
    return 1;
  }
  const DWORD which = WaitForMultipleObjects(2, answers, FALSE, 30000);
  link.reset();
  if (which == WAIT_OBJECT_0) {
    std::printf("the guardian has none of the run's other handles\n");
    return 0;
  }
  std::printf(which == WAIT_OBJECT_0 + 1 ? "the guardian inherited an inheritable handle it "
                                           "does not need\n"
                                         : "the guardian did not answer\n");
  return 1;
}
