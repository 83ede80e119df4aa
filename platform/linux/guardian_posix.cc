#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/guardian.h"

extern char** environ;

namespace quillimo {
namespace {

// How long a run waits for its guardian to start, at most.
constexpr auto kReadyWait = std::chrono::seconds(1);

std::vector<std::string> GuardianCommand();

// Started when first needed: nothing of it then falls on the start of the
// window, which may never run anything. Used by one thread at a time.
class SocketGuardian : public GuardianLink {
 public:
  ~SocketGuardian() override {
    if (fd_ < 0) return;
    // Closed, the guardian finds nothing held and ends at once.
    close(fd_);
    waitpid(pid_, nullptr, 0);
  }
  void Tell(std::string_view line) override {
    Start();
    while (fd_ >= 0 && !line.empty()) {
      // No SIGPIPE when the guardian is gone.
      const ssize_t n = send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      line.remove_prefix(static_cast<size_t>(n));
    }
  }
  void AwaitReady() override {
    Start();
    // Its ready byte is the only thing it sends; once had (or given up on),
    // never waited for again.
    while (!ready_) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(give_up_ - std::chrono::steady_clock::now());
      pollfd ready{fd_, POLLIN, 0};
      const int n = left.count() > 0 ? poll(&ready, 1, static_cast<int>(left.count())) : 0;
      if (n < 0 && errno == EINTR) continue;
      char byte = 0;
      if (n == 1) [[maybe_unused]]
        ssize_t got = read(fd_, &byte, 1);
      ready_ = true;
    }
  }

 private:
  void Start();

  bool started_ = false;
  int fd_ = -1;  // -1: not started, or it could not be
  pid_t pid_ = 0;
  std::chrono::steady_clock::time_point give_up_;
  bool ready_ = false;
};

// Whether `path` may be run as our guardian: a regular file (not a link)
// of this program's owner or root that nobody else may change, in a folder
// where nobody else may put another in its place.
bool Trusted(const std::string& path, uid_t owner) {
  struct stat file {
  }, folder{};
  const std::string dir = path.substr(0, path.rfind('/') + 1);
  if (lstat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode) ||
      (file.st_uid != owner && file.st_uid != 0) || (file.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
      stat(dir.c_str(), &folder) != 0) {
    return false;
  }
  // In a shared folder (sticky, like /tmp) only its owner may replace it.
  const bool others_write = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return (!others_write || (folder.st_mode & S_ISVTX) != 0) && access(path.c_str(), X_OK) == 0;
}

// The guardian program beside this one when it is there and ours: it links
// no toolkit and starts in a few milliseconds. Otherwise this program
// again, in its guardian mode.
std::vector<std::string> GuardianCommand() {
  const std::string self = "/proc/self/exe";
  std::string path(4096, '\0');
  const ssize_t n = readlink(self.c_str(), path.data(), path.size());
  struct stat exe {};
  if (n > 0 && static_cast<size_t>(n) < path.size() && stat(self.c_str(), &exe) == 0) {
    path.resize(static_cast<size_t>(n));
    path = path.substr(0, path.rfind('/') + 1) + kGuardianProgram;
    if (Trusted(path, exe.st_uid)) return {path};
  }
  return {self, kGuardianFlag};
}

}  // namespace

void SocketGuardian::Start() {
  if (started_) return;
  started_ = true;
  ready_ = true;  // unless it starts
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    std::cerr << "no guardian for held keys: " << std::strerror(errno) << std::endl;
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Its input is the connection, its output nowhere (a reader of ours
  // waits for our output to end, not for a guardian's); errors go on
  // standard error.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Nothing else of ours: it outlives us a little, and must not hold what
  // we opened (a lock, a listening socket) after we are gone.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // None of the signals our threads leave to the signal thread blocked: it
  // stops and goes on with its job as any program does.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  std::vector<std::string> command = GuardianCommand();
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    std::cerr << "no guardian for held keys: " << std::strerror(rc) << std::endl;
    return;
  }
  fd_ = fds[0];
  give_up_ = std::chrono::steady_clock::now() + kReadyWait;
  ready_ = false;
}

std::unique_ptr<GuardianLink> StartGuardian() { return std::make_unique<SocketGuardian>(); }

void GuardianReady() {
  // Its input is the connection, which carries a word back too.
  const char byte = 'r';
  [[maybe_unused]] ssize_t n = write(STDIN_FILENO, &byte, 1);
}

}  // namespace quillimo
