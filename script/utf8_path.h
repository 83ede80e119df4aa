// Paths and the program's strings, which are UTF-8 everywhere. A path holds
// the system's own form: bytes on POSIX, UTF-16 on Windows, where the narrow
// conversions of std::filesystem and fopen go through the ANSI code page
// and cannot name most files. Every conversion goes through these.
#ifndef QUILLIMO_SCRIPT_UTF8_PATH_H_
#define QUILLIMO_SCRIPT_UTF8_PATH_H_

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillimo {

// The path named by UTF-8 `text`. On POSIX the bytes as they are, valid
// UTF-8 or not. On Windows throws std::filesystem::filesystem_error when
// `text` is not UTF-8 (no string of ours is otherwise).
std::filesystem::path Utf8ToPath(std::string_view text);

// The UTF-8 text of `path`. On POSIX its bytes as they are. On Windows
// throws std::filesystem::filesystem_error for a name with no UTF-8 form (an
// unpaired surrogate, which Windows allows in file names).
std::string PathToUtf8(const std::filesystem::path& path);

// std::fopen of `path` through the wide call on Windows. `mode` is ASCII
// ("rb"). Sets errno on failure, as std::fopen does.
std::FILE* OpenPath(const std::filesystem::path& path, const char* mode);

}  // namespace quillimo

#endif  // QUILLIMO_SCRIPT_UTF8_PATH_H_
