// Looks into a running wine program's top-level window from outside, as the
// end-to-end tests need it: its state, and every control with its class,
// place and text (the status text, the record button's label).
//
//   win32_peek [--title TITLE | --class CLASS] [--wait SECONDS]
//       frame VISIBLE ICONIC X Y W H TEXT     client area on the screen
//       foreground 1|0                        whether it has the keyboard
//       windows N                             top-level windows of that title
//                                             (or class), hidden ones too
//       child CLASS VISIBLE X Y W H TEXT      within the frame's client area
//       item TEXT                             after a ComboBox: each entry of
//                                             its list, in order
//   one line each, TEXT in UTF-8 with newlines as \n; exit status 1 when no
//   visible or hidden window has that title (or window class: a program of
//   nobody here, whose title may be translated) after waiting up to SECONDS.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* text, int length) {
  if (length <= 0) return "";
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  std::string escaped;
  for (char c : out) {
    if (c == '\n') {
      escaped += "\\n";
    } else if (c != '\r') {
      escaped += c;
    }
  }
  return escaped;
}

// The text of a window of another process: WM_GETTEXT is carried across
// processes, GetWindowText is not for controls.
std::string TextOf(HWND window) {
  wchar_t buffer[1024];
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer),
                           SMTO_ABORTIFHUNG, 2000, &length)) {
    return "";
  }
  return Utf8(buffer, static_cast<int>(length));
}

// The entries of a combo box's list (the window's script list). The
// combo-box messages are carried across processes, as WM_GETTEXT is.
std::vector<std::string> ItemsOf(HWND combo) {
  std::vector<std::string> items;
  DWORD_PTR count = 0;
  if (!SendMessageTimeoutW(combo, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &count)) return items;
  for (int i = 0; i < static_cast<int>(static_cast<LRESULT>(count)); ++i) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(combo, CB_GETLBTEXTLEN, i, 0, SMTO_ABORTIFHUNG, 2000, &length) ||
        static_cast<LRESULT>(length) == CB_ERR) {
      break;
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, 2000, &got) ||
        static_cast<LRESULT>(got) == CB_ERR) {
      break;
    }
    items.push_back(Utf8(text.data(), static_cast<int>(got)));
  }
  return items;
}

HWND frame = nullptr;

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
  wchar_t class_name[256];
  const int class_length = GetClassNameW(child, class_name, 256);
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(HWND_DESKTOP, frame, reinterpret_cast<POINT*>(&r), 2);
  const std::string cls = Utf8(class_name, class_length);
  std::printf("child %s %d %ld %ld %ld %ld %s\n", cls.c_str(), IsWindowVisible(child) ? 1 : 0,
              r.left, r.top, r.right - r.left, r.bottom - r.top, TextOf(child).c_str());
  if (cls == "ComboBox") {
    for (const std::string& item : ItemsOf(child)) std::printf("item %s\n", item.c_str());
  }
  return TRUE;
}

struct Search {
  const wchar_t* title;
  const wchar_t* window_class;
  int count = 0;
};

BOOL CALLBACK CountTopLevel(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  wchar_t text[256];
  if (search->window_class != nullptr) {
    GetClassNameW(window, text, 256);
    if (wcscmp(text, search->window_class) == 0) ++search->count;
  } else if (GetWindowTextW(window, text, 256) > 0 && wcscmp(text, search->title) == 0) {
    ++search->count;
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  std::wstring title = L"Quillimo";
  std::wstring window_class;
  double wait_s = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--title" && i + 1 < argc) {
      const std::string t = argv[++i];
      title.assign(t.begin(), t.end());
    } else if (arg == "--class" && i + 1 < argc) {
      const std::string c = argv[++i];
      window_class.assign(c.begin(), c.end());
    } else if (arg == "--wait" && i + 1 < argc) {
      wait_s = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: win32_peek [--title TITLE | --class CLASS] [--wait SECONDS]\n");
      return 2;
    }
  }
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(wait_s * 1000);
  while ((frame = window_class.empty() ? FindWindowW(nullptr, title.c_str())
                                       : FindWindowW(window_class.c_str(), nullptr)) == nullptr) {
    if (GetTickCount64() >= deadline) return 1;
    Sleep(50);
  }
  RECT client;
  GetClientRect(frame, &client);
  POINT origin{0, 0};
  ClientToScreen(frame, &origin);
  std::printf("frame %d %d %ld %ld %ld %ld %s\n", IsWindowVisible(frame) ? 1 : 0,
              IsIconic(frame) ? 1 : 0, origin.x, origin.y, client.right, client.bottom,
              TextOf(frame).c_str());
  std::printf("foreground %d\n", GetForegroundWindow() == frame ? 1 : 0);
  Search search{title.c_str(), window_class.empty() ? nullptr : window_class.c_str()};
  EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&search));
  std::printf("windows %d\n", search.count);
  EnumChildWindows(frame, PrintChild, 0);
  return 0;
}
