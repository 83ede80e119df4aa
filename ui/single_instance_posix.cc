// One window per desktop: an flock on a file named for the desktop's own
// identity (its X server, its Wayland compositor) in the user's claim folder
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
#include <vector>

#include "platform/desktop.h"
#include "ui/claim_folder_posix.h"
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

// A desktop's identity in a file name: what the platform gives is plain
// already; anything else cannot reach the path.
std::string FileNamePart(const std::string& identity) {
  std::string part = identity;
  for (char& c : part) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) c = '_';
  }
  return part;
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

// One desktop identity's part of the claim: its lock, and the socket a
// later start asks by.
struct Held {
  Fd lock;
  Fd listener;
  std::string socket_path;
};

class PosixWindowClaim : public WindowClaim {
 public:
  PosixWindowClaim() = default;  // holds nothing
  explicit PosixWindowClaim(std::vector<Held> held) : held_(std::move(held)) {}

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
    for (const Held& held : held_) {
      if (held.listener) ::unlink(held.socket_path.c_str());
    }
  }

  void Listen(std::function<void()> raise) override {
    if (thread_.joinable()) return;
    bool listening = false;
    for (const Held& held : held_) listening = listening || bool(held.listener);
    if (!listening || ::pipe2(wake_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this, raise = std::move(raise)] { Serve(raise); });
  }

 private:
  void Serve(const std::function<void()>& raise) {
    std::vector<pollfd> polled{{wake_[0], POLLIN, 0}};
    for (const Held& held : held_) {
      if (held.listener) polled.push_back({held.listener.get(), POLLIN, 0});
    }
    for (;;) {
      if (::poll(polled.data(), polled.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (polled[0].revents != 0) return;
      for (size_t i = 1; i < polled.size(); ++i) {
        if ((polled[i].revents & POLLIN) != 0) Answer(polled[i].fd, raise);
      }
    }
  }

  static void Answer(int listener, const std::function<void()>& raise) {
    Fd client(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (!client) return;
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
    if (std::string(request, got) != kRaise) return;
    raise();
    ::send(client.get(), kRaised, sizeof kRaised - 1, MSG_NOSIGNAL);
  }

  std::vector<Held> held_;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<WindowClaim> WindowClaim::Claim() {
  // No desktop answers, no window: the start fails on its own, and says so.
  const std::vector<std::string> identities = DesktopIdentities();
  if (identities.empty()) return std::make_unique<PosixWindowClaim>();
  auto unchecked = [](const std::string& why) {
    std::cerr << "quillimo: cannot tell whether a window is open on this desktop already (" << why
              << "); opening one" << std::endl;
    return std::make_unique<PosixWindowClaim>();
  };
  const uid_t uid = ::getuid();
  std::string why;
  // Throws, saying what to do, for a folder another user may have made.
  const std::string folder = ClaimFolder(uid, &why);
  if (folder.empty()) return unchecked(why);

  // Every identity's lock, or none: a window that holds any of them is
  // this desktop's.
  std::vector<Held> held;
  for (const std::string& identity : identities) {
    const std::string base = folder + "/quillimo-window-" + FileNamePart(identity);
    const std::string lock_path = base + ".lock";
    Held part{Fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)), Fd(),
              base + ".socket"};
    if (!part.lock) return unchecked(lock_path + ": " + std::strerror(errno));
    // A file another user put there while the folder was open to others
    // could be held by them for ever.
    CheckOwnFile(part.lock.get(), lock_path, uid);
    if (::flock(part.lock.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) return unchecked(lock_path + ": " + std::strerror(errno));
      held.clear();
      if (AskToRaise(part.socket_path)) return nullptr;
      throw std::runtime_error(
          "a Quillimo window is open on this desktop but does not answer; close it (or end the "
          "process) and start again");
    }
    held.push_back(std::move(part));
  }
  for (Held& part : held) {
    // The claim is ours; a socket left behind by a window that died goes.
    ::unlink(part.socket_path.c_str());
    sockaddr_un address;
    if (!FillAddress(part.socket_path, &address)) {
      std::cerr << "quillimo: " << part.socket_path << ": path too long" << std::endl;
      continue;
    }
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener ||
        ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 8) != 0) {
      // Still the claim: a second window will not open, it only cannot be
      // brought to the front by a later start.
      std::cerr << "quillimo: " << part.socket_path << ": " << std::strerror(errno) << std::endl;
      continue;
    }
    part.listener = std::move(listener);
  }
  return std::make_unique<PosixWindowClaim>(std::move(held));
}

}  // namespace quillimo
