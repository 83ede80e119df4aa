#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/desktop.h"
#include "tests/unit/test_support.h"

namespace quillimo {
namespace {

namespace fs = std::filesystem;

TEST(DesktopIdentityTest, TheStartTimeIsTheTwentySecondFieldAfterTheName) {
  // Fields 3 to 21 as numbers 3..21, the start time 22 as 987654.
  std::string rest;
  for (int field = 3; field <= 21; ++field) rest += " " + std::to_string(field);
  rest += " 987654 23 24";
  struct Case {
    std::string stat;
    std::string start;
  };
  const Case cases[] = {
      {"4242 (Xvfb)" + rest, "987654"},
      // A name that looks like more fields, and closes a parenthesis.
      {"4242 (a) 1 2 3 (b)" + rest, "987654"},
      {"4242 (x y)) z)" + rest, "987654"},
      {"4242 (Xvfb) 3 4 5", ""},  // cut short
      {"4242 Xvfb" + rest, ""},   // no name
      {"4242 (Xvfb) 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 -5 23", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StartTimeFromStat(c.stat), c.start) << c.stat;
}

// A Unix socket listening at `path`, in a process of its own so that it
// is another server than this test.
class Server {
 public:
  explicit Server(const std::string& path) : path_(path) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          ::listen(fd, 8) != 0) {
        ::_exit(1);
      }
      (void)!::write(ready[1], "x", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "the server did not listen";
    ::close(ready[0]);
  }
  ~Server() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  std::string path_;
  pid_t pid_;
};

std::string IdentityAt(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  std::string identity;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    identity = SocketPeerIdentity(fd);
  }
  ::close(fd);
  return identity;
}

TEST(DesktopIdentityTest, ALocalServerIsItsProcessWhicheverPathReachesIt) {
  ScopedTempDir dir;
  const std::string one = (dir.path() / "one").string();
  const std::string two = (dir.path() / "two").string();
  Server first(one);
  Server second(two);
  fs::create_directory_symlink(dir.path(), dir.path() / "link");

  const std::string identity = IdentityAt(one);
  std::ifstream stat("/proc/" + std::to_string(first.pid()) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  EXPECT_EQ(identity, "pid" + std::to_string(first.pid()) + "-" + StartTimeFromStat(text));
  EXPECT_EQ(IdentityAt((dir.path() / "link" / "one").string()), identity);
  EXPECT_EQ(IdentityAt(dir.path().string() + "/./one"), identity);
  EXPECT_NE(IdentityAt(two), identity);
  EXPECT_EQ(IdentityAt((dir.path() / "none").string()), "");
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DesktopIdentityTest, AWaylandCompositorByAnyNameOfItsSocket) {
  ScopedTempDir dir;
  Server compositor((dir.path() / "wayland-7").string());
  fs::create_directory_symlink(dir.path(), dir.path() / "elsewhere");
  const std::string identity = "wayland-" + IdentityAt((dir.path() / "wayland-7").string());
  const std::string runtime = dir.path().string();
  const std::string absolute = runtime + "/wayland-7";
  const std::string linked = runtime + "/elsewhere/wayland-7";
  struct Case {
    const char* wayland_display;
    const char* runtime;
    std::string identity;
  };
  const Case cases[] = {
      {"wayland-7", runtime.c_str(), identity},
      {absolute.c_str(), nullptr, identity},
      {linked.c_str(), "/nonexistent", identity},
      {"wayland-8", runtime.c_str(), ""},  // nobody listens
      {"wayland-7", nullptr, ""},          // no client finds it
      {nullptr, runtime.c_str(), ""},
      {"", runtime.c_str(), ""},
  };
  for (const Case& c : cases) {
    ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland_display);
    ScopedEnv run("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(WaylandDesktopIdentity(), c.identity)
        << (c.wayland_display ? c.wayland_display : "(unset)") << " in "
        << (c.runtime ? c.runtime : "(unset)");
  }
}

TEST(DesktopIdentityTest, ANetworkServerIsItsAddressAndPortInOneSpelling) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  socklen_t size = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  const std::string expected = "tcp-127.0.0.1-" + std::to_string(ntohs(address.sin_port));

  const int v4 = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(v4, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(SocketPeerIdentity(v4), expected);
  ::close(v4);
  // The same server reached over IPv6 as ::ffff:127.0.0.1.
  const int v6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 mapped{};
  mapped.sin6_family = AF_INET6;
  mapped.sin6_port = address.sin_port;
  ASSERT_EQ(::inet_pton(AF_INET6, "::ffff:127.0.0.1", &mapped.sin6_addr), 1);
  if (::connect(v6, reinterpret_cast<sockaddr*>(&mapped), sizeof mapped) == 0) {
    EXPECT_EQ(SocketPeerIdentity(v6), expected);
  }
  ::close(v6);
  // Not connected: nothing to tell.
  const int lone = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(SocketPeerIdentity(lone), "");
  ::close(lone);
  ::close(listener);
}

}  // namespace
}  // namespace quillimo
