// One window per Windows session: a named mutex in the session's own
// namespace is the claim; two named semaphores are how a later start asks
// the window to come to the front and hears that it did. All three are made
// for the user alone, and taken only when the user made them: any program
// of the session may make a name of Local\ first.
#include <windows.h>
// After <windows.h>:
#include <aclapi.h>
#include <sddl.h>

#include <climits>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "script/user_only_win32.h"
#include "ui/single_instance.h"

namespace quillimo {
namespace {

// Local\: one per logon session, as the desktop is.
constexpr wchar_t kClaimName[] = L"Local\\quillimo-window";
constexpr wchar_t kAskName[] = L"Local\\quillimo-window-ask";
constexpr wchar_t kAnswerName[] = L"Local\\quillimo-window-answer";
// How long a later start waits for the window to answer: it may still be
// starting (a loaded machine).
constexpr DWORD kAnswerTimeoutMs = 10000;

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Handle& operator=(Handle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~Handle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HANDLE handle_;
};

std::string Narrow(const wchar_t* text) {
  std::string narrow;
  for (; *text != L'\0'; ++text) narrow += static_cast<char>(*text);  // ASCII names
  return narrow;
}

// Why the object behind `handle` is not `user`'s ("its owner is
// S-1-5-18"), or "" when the user owns it.
std::string NotOwnedBy(HANDLE handle, PSID user) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "its owner cannot be read";
  }
  std::string why;
  if (owner == nullptr) {
    why = "it has no owner";
  } else if (!EqualSid(owner, user)) {
    char* text = nullptr;
    why = std::string("its owner is ") +
          (ConvertSidToStringSidA(owner, &text) ? text : "another user");
    if (text != nullptr) LocalFree(text);
  }
  LocalFree(descriptor);
  return why;
}

[[noreturn]] void RefuseForeign(const wchar_t* name, const std::string& why) {
  throw std::runtime_error(
      Narrow(name) + " was not made by a Quillimo window of this user's (" + why +
      "): another program of this session holds the name, to keep the window from opening or "
      "to answer for it. End that program (or sign out and in again) and start again");
}

// What a Create...W call for the object `name` gave (`error` its
// GetLastError()): null, or made now, or one that was there already,
// refused unless it is the user's. Says so and gives null when it cannot be
// made at all.
Handle Checked(HANDLE made, DWORD error, const wchar_t* name, UserOnlySecurity& security) {
  if (made == nullptr) {
    // There, but not to be opened by this user: not ours.
    if (error == ERROR_ACCESS_DENIED) RefuseForeign(name, "it keeps this user out");
    // Another kind of object of that name.
    if (error == ERROR_INVALID_HANDLE) RefuseForeign(name, "it is not what the window makes");
    std::cerr << "quillimo: cannot tell whether a window is open already (" << Narrow(name)
              << ": error " << error << "); opening one" << std::endl;
    return Handle();
  }
  Handle handle(made);
  if (error == ERROR_ALREADY_EXISTS) {
    if (const std::string why = NotOwnedBy(made, security.user()); !why.empty()) {
      RefuseForeign(name, why);
    }
  }
  return handle;
}

class Win32WindowClaim : public WindowClaim {
 public:
  Win32WindowClaim() = default;  // holds nothing
  Win32WindowClaim(Handle mutex, Handle ask, Handle answer)
      : mutex_(std::move(mutex)), ask_(std::move(ask)), answer_(std::move(answer)) {}

  ~Win32WindowClaim() override {
    if (listener_.joinable()) {
      SetEvent(stop_.get());
      listener_.join();
    }
    // Closing the last handle of the mutex lets the claim go.
  }

  void Listen(std::function<void()> raise) override {
    if (!ask_ || !answer_ || listener_.joinable()) return;
    stop_ = Handle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop_) return;
    listener_ = std::thread([this, raise = std::move(raise)] {
      const HANDLE events[] = {stop_.get(), ask_.get()};
      // Requests made before this started were counted: each is answered
      // now.
      while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        raise();
        ReleaseSemaphore(answer_.get(), 1, nullptr);
      }
    });
  }

 private:
  Handle mutex_;
  Handle ask_;
  Handle answer_;
  Handle stop_;
  std::thread listener_;
};

}  // namespace

std::unique_ptr<WindowClaim> WindowClaim::Claim() {
  // The user owns them and alone may open them.
  UserOnlySecurity security(STANDARD_RIGHTS_ALL | SPECIFIC_RIGHTS_ALL, true);
  if (!security.ok()) {
    std::cerr << "quillimo: cannot tell whether a window is open already (this user's SID: "
              << "error " << GetLastError() << "); opening one" << std::endl;
    return std::make_unique<Win32WindowClaim>();
  }
  // Made (or opened) before the claim is looked at, so that a later start
  // always finds them, however early it comes. Semaphores: each request is
  // counted, and answered once.
  auto make = [&security](HANDLE made, const wchar_t* name, bool* existed) {
    const DWORD error = GetLastError();
    if (existed != nullptr) *existed = made != nullptr && error == ERROR_ALREADY_EXISTS;
    return Checked(made, error, name, security);
  };
  Handle ask =
      make(CreateSemaphoreW(security.attributes(), 0, LONG_MAX, kAskName), kAskName, nullptr);
  Handle answer =
      make(CreateSemaphoreW(security.attributes(), 0, LONG_MAX, kAnswerName), kAnswerName, nullptr);
  if (!ask || !answer) return std::make_unique<Win32WindowClaim>();
  bool existed = false;
  Handle mutex = make(CreateMutexW(security.attributes(), FALSE, kClaimName), kClaimName, &existed);
  if (!mutex) return std::make_unique<Win32WindowClaim>();
  if (!existed) {
    return std::make_unique<Win32WindowClaim>(std::move(mutex), std::move(ask), std::move(answer));
  }
  // Another window holds the claim. Windows lets only the foreground
  // process hand the foreground on: this start is it (the user just started
  // it), so the window may come to the front when it is asked.
  AllowSetForegroundWindow(ASFW_ANY);
  ReleaseSemaphore(ask.get(), 1, nullptr);
  if (WaitForSingleObject(answer.get(), kAnswerTimeoutMs) == WAIT_OBJECT_0) return nullptr;
  throw std::runtime_error(
      "a Quillimo window is open on this desktop but does not answer; close it (or end the "
      "process) and start again");
}

}  // namespace quillimo
