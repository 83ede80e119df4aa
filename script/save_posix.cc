#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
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

const char* native_newline() { return "\n"; }

void save_new_file(const std::string& path, const std::string& text) {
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
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) throw FileExistsError(path + ": exists already; not replaced");
    Fail(path, "cannot create", errno);
  }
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

}  // namespace quillimo
