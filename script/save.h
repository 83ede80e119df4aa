// Writing a new script file safely: all or nothing, never over another file,
// readable by the user only (recorded keystrokes may hold a password).
#ifndef QUILLIMO_SCRIPT_SAVE_H_
#define QUILLIMO_SCRIPT_SAVE_H_

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillimo {

class FileExistsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes `text` to a temporary file in the folder of `path` (UTF-8), flushes
// it to disk and then gives it the name `path`. Throws FileExistsError when
// `path` exists (it is left alone) and std::runtime_error naming the file on
// any other failure; no partial file stays behind.
void save_new_file(const std::string& path, const std::string& text);

// The line ending script files are written with: "\r\n" on Windows.
const char* native_newline();

// A new file that grows at its end (a recording's journal), readable by the
// user only, as scripts are.
class AppendFile {
 public:
  // Makes `path` (UTF-8). Throws FileExistsError when it exists and
  // std::runtime_error naming the file on any other failure.
  explicit AppendFile(const std::string& path);
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Throw std::runtime_error naming the file.
  void Append(std::string_view bytes);
  // What was appended, on the disk (not only in the system's cache).
  void Sync();
  // Done with it (before it is removed: Windows removes no open file).
  void Close();

 private:
  std::string path_;
  intptr_t handle_ = -1;
};

}  // namespace quillimo

#endif  // QUILLIMO_SCRIPT_SAVE_H_
