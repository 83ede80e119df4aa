#include "platform/linux/reader_core.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quillimo {

ReaderCore::ReaderCore(Dispatcher dispatch)
    : dispatch_(std::move(dispatch)), queue_(PostDrainOf(dispatch_, this)) {}

ReaderCore::~ReaderCore() {
  if (wake_read_ >= 0) close(wake_read_);
  if (wake_write_ >= 0) close(wake_write_);
}

void ReaderCore::OpenWake() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("hooks: cannot create a pipe: ") + std::strerror(errno));
  }
  wake_read_ = fds[0];
  wake_write_ = fds[1];
}

void ReaderCore::Start() {
  reader_ = std::thread([this] { ReaderMain(); });
}

void ReaderCore::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    done_ = true;
  }
  queue_.Clear();
  Wake();
  if (reader_.joinable()) reader_.join();
  changed_.notify_all();
  Stopped();
  if (wake_read_ >= 0) close(wake_read_);
  if (wake_write_ >= 0) close(wake_write_);
  wake_read_ = wake_write_ = -1;
}

void ReaderCore::Wake() {
  if (wake_write_ < 0) return;
  const char byte = 1;
  // A full pipe already holds a wake-up: nothing is lost when this fails.
  [[maybe_unused]] ssize_t n = write(wake_write_, &byte, 1);
}

void ReaderCore::AskAndWait(std::unique_lock<std::mutex>& lock,
                            std::chrono::steady_clock::duration timeout) {
  requests_.AskAndWait(
      lock, changed_, timeout, [this] { Wake(); }, [this] { return done_; });
}

void ReaderCore::ReaderMain() {
  bool stop = false;
  std::vector<pollfd> fds;  // the wake pipe's, then BeforeWait()'s
  for (;;) {
    fds.clear();
    fds.push_back({wake_read_, POLLIN, 0});
    const int timeout = BeforeWait(&fds);
    if (Poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      std::perror("hooks: poll");
      break;
    }
    const bool woken = fds[0].revents != 0;
    const std::span<const pollfd> own = std::span<const pollfd>(fds).subspan(1);
    Readable(own, woken);
    if (!woken) continue;
    char buffer[64];
    while (read(wake_read_, buffer, sizeof buffer) > 0) {
    }
    uint64_t request;
    {
      std::lock_guard lock(mutex_);
      if (done_) {
        stop = true;
        break;
      }
      request = requests_.asked();
      TakeRequests();
    }
    Woken(own);
    {
      std::lock_guard lock(mutex_);
      requests_.Answer(request);
    }
    changed_.notify_all();
  }
  ReaderEnding(stop);
  {
    // Nothing answers the GUI thread from now on: its waits end at once
    // rather than at their time.
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  changed_.notify_all();
}

}  // namespace quillimo
