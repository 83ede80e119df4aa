// One window per X display: an flock on a file in the user's runtime folder
// is the claim (the kernel lets go of it when the process dies, however it
// dies); a Unix socket beside it is how a later start asks the window to
// come to the front.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "ui/single_instance.h"

namespace quillimo {
namespace {

using Clock = std::chrono::steady_clock;

// How long a later start waits for the window to answer: it may still be
// starting (a loaded machine, a slow display).
constexpr auto kAnswerTimeout = std::chrono::seconds(10);
constexpr char kRaise[] = "raise\n";
constexpr char kRaised[] = "ok\n";

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The folder the claim lives in: only the user may enter it, or another
// user could take the name and keep the window from ever opening.
std::string ClaimFolder(std::string* why) {
  const uid_t uid = ::getuid();
  auto owned_and_private = [uid](const std::string& folder) {
    struct stat st;
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
           (st.st_mode & 077) == 0;
  };
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && *runtime == '/' && owned_and_private(runtime)) {
    return runtime;
  }
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") +
                             "/quillimo-" + std::to_string(uid);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *why = folder + ": " + std::strerror(errno);
    return "";
  }
  if (!owned_and_private(folder)) {
    *why = folder + ": not a folder of this user's alone";
    return "";
  }
  return folder;
}

// The desktop's name in a file name: the X display without its screen
// (":0.1" is the desktop of ":0").
std::string DesktopKey(const std::string& display) {
  std::string key = display;
  if (const size_t colon = key.rfind(':'); colon != std::string::npos) {
    if (const size_t dot = key.find('.', colon); dot != std::string::npos) key.resize(dot);
  }
  for (char& c : key) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-';
    if (!plain) c = '_';
  }
  return key;
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// Asks the window that holds the claim to come to the front; true once it
// has said it did.
bool AskToRaise(const std::string& socket_path) {
  sockaddr_un address;
  if (!FillAddress(socket_path, &address)) return false;
  const auto deadline = Clock::now() + kAnswerTimeout;
  while (Clock::now() < deadline) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return false;
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      // Not listening yet: the window is still starting.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    if (::send(fd.get(), kRaise, sizeof kRaise - 1, MSG_NOSIGNAL) != sizeof kRaise - 1) {
      return false;
    }
    char reply[8] = {};
    size_t got = 0;
    while (got < sizeof kRaised - 1 && WaitFor(fd.get(), POLLIN, deadline)) {
      const ssize_t n = ::recv(fd.get(), reply + got, sizeof reply - 1 - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    return std::string(reply, got) == kRaised;
  }
  return false;
}

class PosixWindowClaim : public WindowClaim {
 public:
  PosixWindowClaim() = default;  // holds nothing
  PosixWindowClaim(Fd lock, Fd listener, std::string socket_path)
      : lock_(std::move(lock)), listener_(std::move(listener)), socket_path_(socket_path) {}

  ~PosixWindowClaim() override {
    if (thread_.joinable()) {
      const char byte = 0;
      while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
      }
      thread_.join();
    }
    for (int fd : wake_) {
      if (fd >= 0) ::close(fd);
    }
    // Ours while the lock is: no later window has bound it.
    if (listener_) ::unlink(socket_path_.c_str());
  }

  void Listen(std::function<void()> raise) override {
    if (!listener_ || thread_.joinable()) return;
    if (::pipe2(wake_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this, raise = std::move(raise)] { Serve(raise); });
  }

 private:
  void Serve(const std::function<void()>& raise) {
    for (;;) {
      pollfd p[2] = {{listener_.get(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (p[1].revents != 0) return;
      if ((p[0].revents & POLLIN) == 0) continue;
      Fd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client) continue;
      // One short line; a peer that sends something else (or nothing, for
      // long) is let go without an answer.
      char request[sizeof kRaise] = {};
      size_t got = 0;
      const auto deadline = Clock::now() + std::chrono::seconds(2);
      while (got < sizeof kRaise - 1 && WaitFor(client.get(), POLLIN, deadline)) {
        const ssize_t n = ::recv(client.get(), request + got, sizeof kRaise - 1 - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      if (std::string(request, got) != kRaise) continue;
      raise();
      ::send(client.get(), kRaised, sizeof kRaised - 1, MSG_NOSIGNAL);
    }
  }

  Fd lock_;
  Fd listener_;
  std::string socket_path_;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<WindowClaim> WindowClaim::Claim() {
  const char* display = std::getenv("DISPLAY");
  // No display, no window: the start fails on its own, and says so.
  if (display == nullptr || *display == '\0') return std::make_unique<PosixWindowClaim>();
  auto unchecked = [](const std::string& why) {
    std::cerr << "quillimo: cannot tell whether a window is open on this desktop already (" << why
              << "); opening one" << std::endl;
    return std::make_unique<PosixWindowClaim>();
  };
  std::string why;
  const std::string folder = ClaimFolder(&why);
  if (folder.empty()) return unchecked(why);
  const std::string base = folder + "/quillimo-window-" + DesktopKey(display);
  const std::string lock_path = base + ".lock";
  const std::string socket_path = base + ".socket";

  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return unchecked(lock_path + ": " + std::strerror(errno));
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return unchecked(lock_path + ": " + std::strerror(errno));
    if (AskToRaise(socket_path)) return nullptr;
    throw std::runtime_error(
        "a Quillimo window is open on this desktop but does not answer; close it (or end the "
        "process) and start again");
  }
  // The claim is ours; a socket left behind by a window that died goes.
  ::unlink(socket_path.c_str());
  sockaddr_un address;
  if (!FillAddress(socket_path, &address)) return unchecked(socket_path + ": path too long");
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener ||
      ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), 8) != 0) {
    // Still the claim: a second window will not open, it only cannot be
    // brought to the front by a later start.
    std::cerr << "quillimo: " << socket_path << ": " << std::strerror(errno) << std::endl;
    return std::make_unique<PosixWindowClaim>(std::move(lock), Fd(), socket_path);
  }
  return std::make_unique<PosixWindowClaim>(std::move(lock), std::move(listener), socket_path);
}

}  // namespace quillimo
