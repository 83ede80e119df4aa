#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "script/save.h"

namespace quillimo {
namespace {

[[noreturn]] void Fail(const std::string& path, const char* what, int error) {
  throw std::runtime_error(path + ": " + what + ": " + std::strerror(error));
}

}  // namespace

const char* NativeNewline() { return "\n"; }

void SaveNewFile(const std::string& path, const std::string& text) {
  const std::filesystem::path target(path);
  std::string temp =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkstemp creates the file with mode 0600.
  const int fd = mkstemp(temp.data());
  if (fd < 0) Fail(path, "cannot create a file in its folder", errno);
  auto discard = [&](const char* what, int error) {
    ::close(fd);
    ::unlink(temp.c_str());
    Fail(path, what, error);
  };
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      discard("cannot write", errno);
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) discard("cannot write", errno);
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    Fail(path, "cannot write", errno);
  }
  // link() fails when the name is taken, so an existing file is never
  // replaced, and the script appears whole or not at all.
  if (::link(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    if (error == EEXIST) throw FileExistsError(path + ": exists already; not replaced");
    Fail(path, "cannot save", error);
  }
  ::unlink(temp.c_str());
}

AppendFile::AppendFile(const std::string& path) : path_(path) {
  // Made and locked under a temporary name, then linked to its own: no other
  // process ever sees it unlocked (a start recovering it would take a live
  // recording for a left one). link() fails when the name is taken.
  std::string temp = path + ".XXXXXX";
  // mkostemp creates the file with mode 0600.
  const int fd = mkostemp(temp.data(), O_APPEND | O_CLOEXEC);
  if (fd < 0) Fail(path, "cannot create", errno);
  // Released when the file is closed, by a kill too. A file system without
  // locks still gets its journal.
  ::flock(fd, LOCK_EX | LOCK_NB);
  if (::link(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    if (error == EEXIST) throw FileExistsError(path + ": exists already; not replaced");
    Fail(path, "cannot create", error);
  }
  ::unlink(temp.c_str());
  handle_ = fd;
}

AppendFile::~AppendFile() { Close(); }

void AppendFile::Close() {
  if (handle_ < 0) return;
  ::close(static_cast<int>(handle_));
  handle_ = -1;
}

void AppendFile::Append(std::string_view bytes) {
  const int fd = static_cast<int>(handle_);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(path_, "cannot write", errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void AppendFile::Sync() {
  if (::fdatasync(static_cast<int>(handle_)) != 0) Fail(path_, "cannot write", errno);
}

namespace {

// What a file is, for a refusal.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

}  // namespace

HeldFile::HeldFile(const std::string& path) : path_(path) {
  // Looked at before it is opened: opening a device can act on it.
  struct stat before;
  if (::lstat(path.c_str(), &before) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return;  // kMissing: no such file, or no folder
    state_ = State::kRefused;
    problem_ = std::strerror(errno);
    return;
  }
  if (!S_ISREG(before.st_mode)) {
    state_ = State::kRefused;
    problem_ = KindOf(before.st_mode);
    return;
  }
  // Neither through a symbolic link nor blocking on a FIFO, in case the
  // name was swapped since.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat now;
  if (fd < 0 || ::fstat(fd, &now) != 0) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    state_ = error == ENOENT ? State::kMissing : State::kRefused;
    problem_ = error == ELOOP ? "a symbolic link" : std::strerror(error);
    return;
  }
  if (!S_ISREG(now.st_mode) || now.st_dev != before.st_dev || now.st_ino != before.st_ino) {
    ::close(fd);
    state_ = State::kRefused;
    problem_ = S_ISREG(now.st_mode) ? "replaced while it was opened" : KindOf(now.st_mode);
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    state_ = State::kInUse;
    return;
  }
  handle_ = fd;
  size_ = static_cast<uint64_t>(now.st_size);
  state_ = State::kHeld;
}

HeldFile::~HeldFile() { Close(); }

void HeldFile::Close() {
  if (handle_ < 0) return;
  ::close(static_cast<int>(handle_));
  handle_ = -1;
}

size_t HeldFile::Read(char* buffer, size_t max) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer, max);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) Fail(path_, "cannot read", errno);
  }
}

// Both while the lock is held, so that no other start takes the file
// between.
void HeldFile::Remove() {
  if (::unlink(path_.c_str()) != 0) Fail(path_, "cannot remove", errno);
  Close();
}

void HeldFile::Rename(const std::string& to) {
  // link() never replaces: a name taken meanwhile keeps its file.
  if (::link(path_.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) throw FileExistsError(to + ": exists already; not replaced");
    Fail(to, "cannot rename the journal to it", errno);
  }
  if (::unlink(path_.c_str()) != 0) Fail(path_, "cannot remove", errno);
  Close();
}

}  // namespace quillimo
