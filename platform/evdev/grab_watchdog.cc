#include "platform/evdev/grab_watchdog.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace quillimo {
namespace {

// The owner's messages are beats (a file may come with one); the child's
// one message says that it has let go.
constexpr char kBeat = 'b';
constexpr char kLetGo = 'r';
// The most files one owning hands over; more go unwatched.
constexpr int kMaxFiles = 64;

// The child runs in a copy of a threaded process: system calls alone (no
// allocation, no lock another thread may have held at the fork), made
// directly so that no interceptor runs either.
long long NowMs() {
  timespec now{};
  syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

[[noreturn]] void Exit() {
  for (;;) syscall(SYS_exit_group, 0);
}

// Keeps the socket alone, as file 3: a copy of another of the owner's
// files here (a lock's, a pipe's) would outlive the owner.
int KeepOnly(int socket) {
  constexpr int kKept = 3;
  if (socket != kKept && syscall(SYS_dup3, socket, kKept, 0) < 0) Exit();
  bool closed = false;
#ifdef SYS_close_range
  closed = syscall(SYS_close_range, 0, kKept - 1, 0) == 0 &&
           syscall(SYS_close_range, kKept + 1, ~0U, 0) == 0;
#endif
  if (!closed) {
    rlimit limit{};
    if (syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, nullptr, &limit) != 0) limit.rlim_cur = 1024;
    for (rlim_t fd = 0; fd < limit.rlim_cur; ++fd) {
      if (fd != kKept) syscall(SYS_close, static_cast<int>(fd));
    }
  }
  return kKept;
}

[[noreturn]] void ChildMain(int socket, long long limit_ms) {
  // Out of the owner's process group: a terminal's Ctrl+Z stops the whole
  // group, and this must go on running.
  syscall(SYS_setpgid, 0, 0);
  socket = KeepOnly(socket);
  int files[kMaxFiles];
  int count = 0;
  long long last = NowMs();
  for (;;) {
    const long long left = last + limit_ms - NowMs();
    if (left <= 0) {
      for (int i = 0; i < count; ++i) syscall(SYS_ioctl, files[i], EVIOCREVOKE, 0);
      const char said = kLetGo;
      syscall(SYS_sendto, socket, &said, 1, MSG_NOSIGNAL, nullptr, 0);
      Exit();
    }
    pollfd wait{socket, POLLIN, 0};
    const timespec timeout{static_cast<time_t>(left / 1000),
                           static_cast<long>(left % 1000) * 1000000};
    const long ready = syscall(SYS_ppoll, &wait, 1, &timeout, nullptr, 0);
    if (ready < 0 && errno != EINTR) Exit();
    if (ready <= 0) continue;
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const long got = syscall(SYS_recvmsg, socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    // The owner has gone (and its files with it): the copies close here.
    if (got == 0) Exit();
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      Exit();
    }
    last = NowMs();
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (header != nullptr && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
        header->cmsg_len == CMSG_LEN(sizeof(int))) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
      if (count < kMaxFiles) {
        files[count++] = fd;
      } else {
        syscall(SYS_close, fd);
      }
    }
  }
}

}  // namespace

std::unique_ptr<GrabWatchdog> GrabWatchdog::Start(std::chrono::milliseconds limit) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    std::cerr << "hooks: the mouse's watchdog cannot start: " << std::strerror(errno) << '\n';
    return nullptr;
  }
  const pid_t pid = fork();
  if (pid == 0) ChildMain(ends[1], limit.count());
  const int error = errno;
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    std::cerr << "hooks: the mouse's watchdog cannot start: " << std::strerror(error) << '\n';
    return nullptr;
  }
  fcntl(ends[0], F_SETFL, O_NONBLOCK);
  return std::unique_ptr<GrabWatchdog>(new GrabWatchdog(ends[0], pid, limit));
}

GrabWatchdog::~GrabWatchdog() {
  close(socket_);
  // Killed rather than waited for: a watchdog stopped in its turn must not
  // hold the owner up.
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void GrabWatchdog::Watch(int fd) {
  char byte = kBeat;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  if (sendmsg(socket_, &message, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
    last_beat_ = std::chrono::steady_clock::now();
  }
}

void GrabWatchdog::Beat() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_beat_ < limit_ / 8) return;
  const char byte = kBeat;
  if (send(socket_, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) last_beat_ = now;
}

bool GrabWatchdog::LetGo() {
  while (!gone_ && !let_go_) {
    char byte = 0;
    const ssize_t got = recv(socket_, &byte, 1, MSG_DONTWAIT);
    if (got == 0) gone_ = true;
    if (got <= 0) break;
    if (byte == kLetGo) let_go_ = true;
  }
  return let_go_;
}

}  // namespace quillimo
