// Takes one of the window's names of the session first, as any program of
// the session may: the end-to-end tests check that a start then says so
// instead of taking it for a window of its own.
//
//   win32_squat NAME [--owner SID] [--deny] [--event]
//       makes the mutex Local\NAME (with --event an event instead), with the
//       default security of this user, or owned by SID (a string SID), or
//       with a DACL that lets nobody in; prints "ready" (or "failed ERROR")
//       and holds it until its standard input ends.
#include <windows.h>
// After <windows.h>:
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: win32_squat NAME [--owner SID] [--deny] [--event]\n");
    return 2;
  }
  const std::string name = std::string("Local\\") + argv[1];
  const char* owner = nullptr;
  bool deny = false;
  bool event = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--owner") == 0 && i + 1 < argc) {
      owner = argv[++i];
    } else if (std::strcmp(argv[i], "--deny") == 0) {
      deny = true;
    } else if (std::strcmp(argv[i], "--event") == 0) {
      event = true;
    }
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (owner != nullptr || deny) {
    // "D:P" alone is a DACL with no entry: nobody is let in.
    const std::string sddl =
        (owner != nullptr ? "O:" + std::string(owner) : "") + (deny ? "D:P" : "D:P(A;;GA;;;WD)");
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
      std::printf("failed %lu\n", GetLastError());
      return 1;
    }
    attributes.lpSecurityDescriptor = descriptor;
  }
  HANDLE held = event ? CreateEventA(&attributes, FALSE, FALSE, name.c_str())
                      : CreateMutexA(&attributes, FALSE, name.c_str());
  if (held == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
    std::printf("failed %lu\n", GetLastError());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char buffer[64];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) &&
         got > 0) {
  }
  CloseHandle(held);
  if (descriptor != nullptr) LocalFree(descriptor);
  return 0;
}
