// One window per Windows session: a named mutex in the session's own
// namespace is the claim; a named auto-reset event is how a later start
// asks the window to come to the front.
#include <windows.h>

#include <iostream>
#include <thread>

#include "ui/single_instance.h"

namespace quillimo {
namespace {

// Local\: one per logon session, as the desktop is.
constexpr wchar_t kClaimName[] = L"Local\\quillimo-window";
constexpr wchar_t kRaiseName[] = L"Local\\quillimo-window-raise";

class Win32WindowClaim : public WindowClaim {
 public:
  // Either handle may be null: a claim that holds nothing.
  Win32WindowClaim(HANDLE mutex, HANDLE raise) : mutex_(mutex), raise_(raise) {}

  ~Win32WindowClaim() override {
    if (listener_.joinable()) {
      SetEvent(stop_);
      listener_.join();
    }
    if (stop_ != nullptr) CloseHandle(stop_);
    if (raise_ != nullptr) CloseHandle(raise_);
    // Closing the last handle lets the claim go.
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }

  void Listen(std::function<void()> raise) override {
    if (raise_ == nullptr || listener_.joinable()) return;
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stop_ == nullptr) return;
    listener_ = std::thread([this, raise = std::move(raise)] {
      const HANDLE events[] = {stop_, raise_};
      // A request made before this started left the event set: it is
      // answered now.
      while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) raise();
    });
  }

 private:
  HANDLE mutex_;
  HANDLE raise_;
  HANDLE stop_ = nullptr;
  std::thread listener_;
};

void Unchecked(const char* what) {
  std::cerr << "quillimo: cannot tell whether a window is open already (" << what << ": error "
            << GetLastError() << "); opening one" << std::endl;
}

}  // namespace

std::unique_ptr<WindowClaim> WindowClaim::Claim() {
  // Made (or opened) before the claim is looked at, so that a later start
  // always finds it, however early it comes.
  HANDLE raise = CreateEventW(nullptr, FALSE, FALSE, kRaiseName);
  if (raise == nullptr) {
    Unchecked("the raise event");
    return std::make_unique<Win32WindowClaim>(nullptr, nullptr);
  }
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kClaimName);
  const DWORD error = GetLastError();
  if (mutex == nullptr) {
    Unchecked("the claim");
    CloseHandle(raise);
    return std::make_unique<Win32WindowClaim>(nullptr, nullptr);
  }
  if (error != ERROR_ALREADY_EXISTS) return std::make_unique<Win32WindowClaim>(mutex, raise);
  // Another window holds the claim. Windows lets only the foreground
  // process hand the foreground on: this start is it (the user just started
  // it), so the window may come to the front when it is asked.
  CloseHandle(mutex);
  AllowSetForegroundWindow(ASFW_ANY);
  SetEvent(raise);
  CloseHandle(raise);
  return nullptr;
}

}  // namespace quillimo
