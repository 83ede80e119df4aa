// The guardian on Windows: this executable again, its standard input the
// read end of a pipe whose write end only the run holds. The system closes
// that end when the run dies, however it dies.
#include <windows.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/guardian.h"

namespace quillimo {
namespace {

class PipeGuardian : public GuardianLink {
 public:
  PipeGuardian(HANDLE write, HANDLE process) : write_(write), process_(process) {}
  ~PipeGuardian() override {
    // Closed, the guardian finds nothing held and ends at once.
    CloseHandle(write_);
    WaitForSingleObject(process_, 5000);
    CloseHandle(process_);
  }
  void Tell(std::string_view line) override {
    while (!line.empty()) {
      DWORD written = 0;
      // A guardian gone: nothing to tell.
      if (!WriteFile(write_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
          written == 0) {
        return;
      }
      line.remove_prefix(written);
    }
  }

 private:
  HANDLE write_;
  HANDLE process_;
};

}  // namespace

std::unique_ptr<GuardianLink> StartGuardian() {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherited, 0)) {
    std::cerr << "no guardian for held keys: cannot make a pipe (" << GetLastError() << ")"
              << std::endl;
    return nullptr;
  }
  // Only the guardian's end goes to it.
  SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
  // Its output nowhere (a reader of ours waits for our output to end).
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                           OPEN_EXISTING, 0, nullptr);
  std::wstring exe(32768, L'\0');
  exe.resize(GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size())));
  std::wstring command =
      L"\"" + exe + L"\" " + std::wstring(kGuardianFlag, kGuardianFlag + sizeof kGuardianFlag - 1);
  // It inherits its pipe end and NUL alone, not every inheritable handle of
  // this process (a pipe or file another thread made inheritable for a child
  // of its own would stay open as long as the guardian runs).
  HANDLE inherited_handles[] = {read, nul};
  const DWORD handle_count = nul != INVALID_HANDLE_VALUE ? 2 : 1;
  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<unsigned char> list_memory(list_size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  const bool listed = list_size > 0 && InitializeProcThreadAttributeList(list, 1, 0, &list_size);
  const bool limited = listed && UpdateProcThreadAttribute(
                                     list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited_handles,
                                     handle_count * sizeof(HANDLE), nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = read;
  startup.StartupInfo.hStdOutput = nul;
  startup.StartupInfo.hStdError = nul;
  startup.lpAttributeList = list;
  PROCESS_INFORMATION process{};
  // No console of its own, so no Ctrl+C of the run's console either: it
  // ends when its run has.
  const BOOL started =
      limited && CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE,
                                CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                &startup.StartupInfo, &process);
  const DWORD error = GetLastError();
  if (listed) DeleteProcThreadAttributeList(list);
  CloseHandle(read);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!started) {
    CloseHandle(write);
    std::cerr << "no guardian for held keys: cannot start it (" << error << ")" << std::endl;
    return nullptr;
  }
  CloseHandle(process.hThread);
  return std::make_unique<PipeGuardian>(write, process.hProcess);
}

// The pipe runs one way: here the run does not wait for its guardian.
void GuardianReady() {}

}  // namespace quillimo
