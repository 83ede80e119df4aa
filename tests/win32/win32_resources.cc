// Reads a program file's resources back through Windows' own calls, as
// Explorer and the Properties page see them: the first icon group (the one
// Explorer shows), each of its images decoded, and the version information.
//
//   win32_resources FILE
//       group NAME COUNT                 the first icon group, COUNT images
//       image W H BITS                   one line per image in the group
//       icon W H PIXELS                  that image loaded at its size:
//                                        AARRGGBB per pixel, rows top first
//       fixed FILEVERSION PRODUCTVERSION a.b.c.d each
//       string NAME VALUE                the first translation's strings
//   exit status 1 when FILE cannot be opened or has no icon or version.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return "";
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(size - 1);
  return out;
}

// The group directory as it sits in the file (GRPICONDIR, packed).
#pragma pack(push, 2)
struct GroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
struct GroupHeader {
  WORD reserved, type, count;
};
#pragma pack(pop)

// RT_GROUP_ICON for the wide calls (the header's is narrow without UNICODE).
const wchar_t* const kGroupIcon = MAKEINTRESOURCEW(14);

std::wstring first_group;

BOOL CALLBACK TakeFirst(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR) {
  first_group = IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name))
                                     : std::wstring(name);
  return FALSE;
}

bool PrintPixels(HICON icon) {
  ICONINFO info;
  if (!GetIconInfo(icon, &info)) return false;
  BITMAP bitmap;
  GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  const int width = bitmap.bmWidth, height = bitmap.bmHeight;
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = width;
  format.bmiHeader.biHeight = -height;  // top row first
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> pixels(static_cast<size_t>(width) * height);
  HDC dc = GetDC(nullptr);
  const int rows = GetDIBits(dc, info.hbmColor, 0, height, pixels.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  if (rows != height) return false;
  std::printf("icon %d %d ", width, height);
  for (DWORD pixel : pixels) std::printf("%08lx", static_cast<unsigned long>(pixel));
  std::printf("\n");
  return true;
}

bool PrintIcons(HMODULE module) {
  EnumResourceNamesW(module, kGroupIcon, TakeFirst, 0);
  if (first_group.empty()) return false;
  const wchar_t* name = first_group[0] == L'#' ? MAKEINTRESOURCEW(std::stoi(first_group.substr(1)))
                                               : first_group.c_str();
  HRSRC found = FindResourceW(module, name, kGroupIcon);
  if (found == nullptr) return false;
  const auto* header = static_cast<const GroupHeader*>(LockResource(LoadResource(module, found)));
  const auto* entries = reinterpret_cast<const GroupEntry*>(header + 1);
  std::printf("group %s %d\n", Utf8(first_group.c_str()).c_str(), header->count);
  for (int i = 0; i < header->count; ++i) {
    // 0 stands for 256.
    const int width = entries[i].width ? entries[i].width : 256;
    const int height = entries[i].height ? entries[i].height : 256;
    std::printf("image %d %d %d\n", width, height, entries[i].bits);
    HICON icon = static_cast<HICON>(LoadImageW(module, name, IMAGE_ICON, width, height, 0));
    if (icon == nullptr || !PrintPixels(icon)) {
      std::printf("icon %d %d unreadable\n", width, height);
    }
    if (icon != nullptr) DestroyIcon(icon);
  }
  return true;
}

std::string Version(DWORD high, DWORD low) {
  return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
         std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

bool PrintVersion(const wchar_t* file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
  if (size == 0) return false;
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(file, 0, size, data.data())) return false;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) return false;
  std::printf("fixed %s %s\n", Version(fixed->dwFileVersionMS, fixed->dwFileVersionLS).c_str(),
              Version(fixed->dwProductVersionMS, fixed->dwProductVersionLS).c_str());
  WORD* translation = nullptr;
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &length) ||
      length < 4) {
    return false;
  }
  for (const wchar_t* key :
       {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
        L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
    wchar_t path[128];
    swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation[0], translation[1], key);
    wchar_t* value = nullptr;
    if (VerQueryValueW(data.data(), path, reinterpret_cast<void**>(&value), &length) &&
        length > 0) {
      std::printf("string %s %s\n", Utf8(key).c_str(), Utf8(value).c_str());
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: win32_resources FILE\n");
    return 2;
  }
  const int length = MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, nullptr, 0);
  std::wstring file(length, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, file.data(), length);
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) {
    std::fprintf(stderr, "win32_resources: cannot open %s\n", argv[1]);
    return 1;
  }
  const bool icons = PrintIcons(module);
  FreeLibrary(module);
  const bool version = PrintVersion(file.c_str());
  return icons && version ? 0 : 1;
}
