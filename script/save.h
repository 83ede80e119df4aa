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
void SaveNewFile(const std::string& path, const std::string& text);

// The line ending script files are written with: "\r\n" on Windows.
const char* NativeNewline();

// A new file that grows at its end (a recording's journal), readable by the
// user only, as scripts are. Held while it is open: a HeldFile of it is
// refused as in use (flock on POSIX; on Windows the share mode of this open
// handle refuses a HeldFile's).
class AppendFile {
 public:
  // Makes `path` (UTF-8), already held when its name appears. Throws
  // FileExistsError when it exists and std::runtime_error naming the file on
  // any other failure.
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

// A file left behind by an AppendFile (a killed recording's journal), taken
// to be read and then removed or renamed. Only a regular file is opened, not
// through a symbolic link and never in a way that can block (a FIFO) or have
// an effect (a device); one that an AppendFile or another HeldFile has open
// is left alone.
class HeldFile {
 public:
  enum class State {
    kMissing,  // no file of that name
    kHeld,     // open for reading, and refused to every other HeldFile
    kInUse,    // open in another AppendFile or HeldFile: left alone
    kRefused,  // not a regular file, or it cannot be opened: problem() says why
  };
  // Takes `path` (UTF-8). Throws nothing.
  explicit HeldFile(const std::string& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  State state() const { return state_; }
  // Why it was refused: "a folder", "a symbolic link", "a named pipe", ...
  const std::string& problem() const { return problem_; }
  // Its size when it was opened.
  uint64_t size() const { return size_; }
  // Reads up to `max` bytes on from where the last read ended; 0 at its end.
  // Throws std::runtime_error naming the file.
  size_t Read(char* buffer, size_t max);
  // Removes the file, or gives it the name `to` (UTF-8), never replacing a
  // file there (FileExistsError; the file keeps its name), and lets go of
  // it. Throw std::runtime_error naming the file on any other failure.
  void Remove();
  void Rename(const std::string& to);

 private:
  void Close();

  std::string path_;
  State state_ = State::kMissing;
  std::string problem_;
  uint64_t size_ = 0;
  intptr_t handle_ = -1;
};

}  // namespace quillimo

#endif  // QUILLIMO_SCRIPT_SAVE_H_
