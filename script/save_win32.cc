// Saving a new script on Windows: a temporary file in the same folder, made
// readable by the user only, flushed, then renamed without replacing.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "script/save.h"
#include "script/user_only_win32.h"
#include "script/utf8_path.h"

namespace quillimo {
namespace {

[[noreturn]] void Fail(const std::string& path, const char* what, DWORD error) {
  throw std::runtime_error(path + ": " + what + ": " + SystemMessage(error));
}

}  // namespace

const char* NativeNewline() { return "\r\n"; }

void SaveNewFile(const std::string& path, const std::string& text) {
  const std::filesystem::path target = Utf8ToPath(path);
  const std::filesystem::path folder = target.parent_path();
  // Not inherited from the folder: a recording may hold a password.
  UserOnlySecurity owner_only(FILE_ALL_ACCESS, false);
  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = (folder /
            (L"~" + target.filename().wstring() + L"." + std::to_wstring(GetCurrentProcessId()) +
             L"-" + std::to_wstring(attempt) + L".tmp"))
               .wstring();
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, owner_only.attributes(), CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // A leftover of an earlier run with our process id: try the next name.
      if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && attempt < 100) continue;
      Fail(path, "cannot create a file in its folder", error);
    }
  }
  auto discard = [&](const char* what, DWORD error) {
    CloseHandle(file);
    DeleteFileW(temp.c_str());
    Fail(path, what, error);
  };
  size_t done = 0;
  while (done < text.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, text.data() + done, chunk, &written, nullptr)) {
      discard("cannot write", GetLastError());
    }
    done += written;
  }
  if (!FlushFileBuffers(file)) discard("cannot write", GetLastError());
  if (!CloseHandle(file)) {
    const DWORD error = GetLastError();
    DeleteFileW(temp.c_str());
    Fail(path, "cannot write", error);
  }
  // Without MOVEFILE_REPLACE_EXISTING the rename fails when the name is
  // taken, so an existing file is never replaced, and the script appears
  // whole or not at all.
  if (!MoveFileExW(temp.c_str(), target.wstring().c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileW(temp.c_str());
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      throw FileExistsError(path + ": exists already; not replaced");
    }
    Fail(path, "cannot save", error);
  }
}

AppendFile::AppendFile(const std::string& path) : path_(path) {
  // Not inherited from the folder: a recording may hold a password.
  UserOnlySecurity owner_only(FILE_ALL_ACCESS, false);
  HANDLE file = CreateFileW(Utf8ToPath(path).wstring().c_str(), FILE_APPEND_DATA,
                            // Removable while open (the journal of a saved
                            // recording goes as soon as it is closed). Held
                            // by this append handle itself: a HeldFile shares
                            // no writing, so it cannot open the file while
                            // this handle is open.
                            FILE_SHARE_READ | FILE_SHARE_DELETE, owner_only.attributes(),
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      throw FileExistsError(path + ": exists already; not replaced");
    }
    Fail(path, "cannot create", error);
  }
  handle_ = reinterpret_cast<intptr_t>(file);
}

AppendFile::~AppendFile() { Close(); }

void AppendFile::Close() {
  if (handle_ == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

void AppendFile::Append(std::string_view bytes) {
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
      Fail(path_, "cannot write", GetLastError());
    }
    bytes.remove_prefix(written);
  }
}

void AppendFile::Sync() {
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) {
    Fail(path_, "cannot write", GetLastError());
  }
}

HeldFile::HeldFile(const std::string& path) : path_(path) {
  std::wstring name;
  try {
    name = Utf8ToPath(path).wstring();
  } catch (const std::exception&) {
    state_ = State::kRefused;
    problem_ = "a name that is not UTF-8";
    return;
  }
  // Looked at before it is opened: a folder or a link is not opened at all.
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;  // kMissing
    state_ = State::kRefused;
    problem_ = SystemMessage(error);
    return;
  }
  auto kind = [](DWORD a) -> const char* {
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return "a symbolic link";
    if (a & FILE_ATTRIBUTE_DIRECTORY) return "a folder";
    if (a & FILE_ATTRIBUTE_DEVICE) return "a device";
    return nullptr;
  };
  if (const char* what = kind(attributes)) {
    state_ = State::kRefused;
    problem_ = what;
    return;
  }
  // Sharing no writing: refused while an AppendFile has it open (a live
  // recording), and sharing no reading, so that two starts never both take
  // it. Shared for deleting, as the AppendFile's handle is.
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;  // kMissing
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
      state_ = State::kInUse;
      return;
    }
    state_ = State::kRefused;
    problem_ = SystemMessage(error);
    return;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const char* what = nullptr;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    what = "not a regular file";
  } else if (!GetFileInformationByHandle(file, &info)) {
    what = "its kind cannot be read";
  } else {
    what = kind(info.dwFileAttributes);
  }
  if (what != nullptr) {
    CloseHandle(file);
    state_ = State::kRefused;
    problem_ = what;
    return;
  }
  handle_ = reinterpret_cast<intptr_t>(file);
  size_ = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  state_ = State::kHeld;
}

HeldFile::~HeldFile() { Close(); }

void HeldFile::Close() {
  if (handle_ == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

size_t HeldFile::Read(char* buffer, size_t max) {
  DWORD got = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<size_t>(max, 1u << 30));
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, chunk, &got, nullptr)) {
    Fail(path_, "cannot read", GetLastError());
  }
  return got;
}

// Closed first: a file removed while it is open keeps its name until it is
// closed, and this handle is done with.
void HeldFile::Remove() {
  Close();
  if (!DeleteFileW(Utf8ToPath(path_).wstring().c_str())) {
    Fail(path_, "cannot remove", GetLastError());
  }
}

void HeldFile::Rename(const std::string& to) {
  Close();
  // Without MOVEFILE_REPLACE_EXISTING a name taken keeps its file.
  if (!MoveFileExW(Utf8ToPath(path_).wstring().c_str(), Utf8ToPath(to).wstring().c_str(),
                   MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      throw FileExistsError(to + ": exists already; not replaced");
    }
    Fail(to, "cannot rename the journal to it", error);
  }
}

}  // namespace quillimo
