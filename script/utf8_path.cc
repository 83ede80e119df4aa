#include "script/utf8_path.h"

namespace quillimo {

std::filesystem::path Utf8ToPath(std::string_view text) {
  // Through char8_t: std::filesystem converts that from UTF-8, where char
  // would be taken for the ANSI code page on Windows.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::FILE* OpenPath(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace quillimo
