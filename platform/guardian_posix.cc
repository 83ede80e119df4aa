#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/guardian.h"

extern char** environ;

namespace quillimo {
namespace {

class SocketGuardian : public GuardianLink {
 public:
  SocketGuardian(int fd, pid_t pid) : fd_(fd), pid_(pid) {}
  ~SocketGuardian() override {
    // Closed, the guardian finds nothing held and ends at once.
    close(fd_);
    waitpid(pid_, nullptr, 0);
  }
  void Tell(std::string_view line) override {
    while (!line.empty()) {
      // No SIGPIPE when the guardian is gone.
      const ssize_t n = send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      line.remove_prefix(static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  pid_t pid_;
};

}  // namespace

std::unique_ptr<GuardianLink> StartGuardian() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    std::cerr << "no guardian for held keys: " << std::strerror(errno) << std::endl;
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Its input is the connection, its output nowhere (a reader of ours
  // waits for our output to end, not for a guardian's); errors go on
  // standard error.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string self = "/proc/self/exe";
  char* argv[] = {self.data(), const_cast<char*>(kGuardianFlag), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    std::cerr << "no guardian for held keys: " << std::strerror(rc) << std::endl;
    return nullptr;
  }
  pollfd ready{fds[0], POLLIN, 0};
  char byte = 0;
  if (poll(&ready, 1, 1000) == 1) [[maybe_unused]]
    ssize_t n = read(fds[0], &byte, 1);
  return std::make_unique<SocketGuardian>(fds[0], pid);
}

void GuardianReady() {
  // Its input is the connection, which carries a word back too.
  const char byte = 'r';
  [[maybe_unused]] ssize_t n = write(STDIN_FILENO, &byte, 1);
}

}  // namespace quillimo
