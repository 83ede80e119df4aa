// A desktop's identity from the socket that reaches it: the kernel knows
// which process listens at the other end of a local connection, whatever
// name the connection was made by.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace quillimo {
namespace {

// At most `limit` bytes of a small file; false when it cannot be read.
bool ReadSmallFile(const std::string& path, std::string* text, size_t limit = 4096) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  text->assign(limit, '\0');
  size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, text->data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    if (got == limit) break;
  }
  ::close(fd);
  text->resize(got);
  return got > 0;
}

// FNV-1a: a stable short name for a socket's name, which may be long or
// hold any byte.
std::string Fingerprint(const char* bytes, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string LocalPeer(int fd, const sockaddr_un& address, socklen_t size) {
  ucred cred{};
  socklen_t cred_size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &cred_size) == 0 && cred.pid > 0) {
    const std::string pid = std::to_string(cred.pid);
    std::string stat;
    std::string start;
    if (ReadSmallFile("/proc/" + pid + "/stat", &stat)) start = StartTimeFromStat(stat);
    // Without the start time (a /proc that hides other users' processes)
    // the pid alone: a window outlives its server's pid only by moments.
    return start.empty() ? "pid" + pid : "pid" + pid + "-" + start;
  }
  // A server in another pid namespace: the name it listens by. An abstract
  // name (a leading NUL) and the file of the same name are one server's.
  const size_t header = offsetof(sockaddr_un, sun_path);
  if (size <= header) return "";
  const char* name = address.sun_path;
  size_t length = size - header;
  if (length > 0 && name[0] == '\0') {
    ++name;
    --length;
  }
  length = strnlen(name, length);
  if (length == 0) return "";
  return "sock-" + Fingerprint(name, length);
}

std::string NetworkPeer(const sockaddr_storage& peer) {
  char text[INET6_ADDRSTRLEN] = {};
  unsigned port = 0;
  if (peer.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(peer);
    if (::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text) == nullptr) return "";
    port = ntohs(in.sin_port);
  } else {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(peer);
    port = ntohs(in6.sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
      // ::ffff:127.0.0.1 is 127.0.0.1.
      if (::inet_ntop(AF_INET, &in6.sin6_addr.s6_addr[12], text, sizeof text) == nullptr) {
        return "";
      }
    } else if (::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text) == nullptr) {
      return "";
    }
  }
  std::string address = text;
  for (char& c : address) {
    if (c == ':') c = '_';
  }
  return "tcp-" + address + "-" + std::to_string(port);
}

}  // namespace

std::string StartTimeFromStat(const std::string& stat) {
  // "PID (NAME) STATE PPID ...": the name may hold ") ", so the fields are
  // counted from its last ')'.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return "";
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int number = 3; number <= 22; ++number) {
    if (!(fields >> field)) return "";
  }
  if (field.empty() || field.size() > 20) return "";
  for (char c : field) {
    if (c < '0' || c > '9') return "";
  }
  return field;
}

std::string SocketPeerIdentity(int fd) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return "";
  switch (peer.ss_family) {
    case AF_UNIX:
      return LocalPeer(fd, reinterpret_cast<const sockaddr_un&>(peer), size);
    case AF_INET:
    case AF_INET6:
      return NetworkPeer(peer);
    default:
      return "";
  }
}

std::string WaylandDesktopIdentity() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') return "";
  std::string path = name;
  if (path[0] != '/') {
    // Where libwayland looks: without XDG_RUNTIME_DIR no client connects.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime != '/') return "";
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return "";
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Not blocking: a compositor that hangs with its queue full holds no start.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return "";
  std::string identity;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    identity = SocketPeerIdentity(fd);
    if (identity.rfind("sock-", 0) == 0) {
      // The compositor is out of sight: its socket's file is the one it
      // listens on, whichever path led to it.
      struct stat st;
      if (::stat(path.c_str(), &st) == 0) {
        identity = "ino" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
      }
    }
  }
  ::close(fd);
  return identity.empty() ? "" : "wayland-" + identity;
}

}  // namespace quillimo
