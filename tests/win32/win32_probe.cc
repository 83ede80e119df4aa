// A wine window that reports, one line per message, what really arrived:
// the end-to-end tests replay quillimo.exe into it and read where clicks
// landed and which keys came. Windows' own view, so positions are screen
// pixels (ClientToScreen) and keys virtual-key codes.
//
//   win32_probe [--geometry WxH+X+Y] [--timeout SECONDS] [--hooks] [--moves]
//               [--scan] [--raw] [--relative] [--hidden]
//       "ready" once shown and focused, then per message:
//       WM_LBUTTONDOWN X Y TIME   (WM_LBUTTONUP, WM_RBUTTONDOWN/UP,
//                                  WM_MBUTTONDOWN/UP likewise)
//       WM_XBUTTONDOWN X Y XBUTTON1 TIME   (or XBUTTON2; WM_XBUTTONUP likewise)
//       WM_MOUSEWHEEL X Y AMOUNT TIME      (WM_MOUSEHWHEEL likewise; AMOUNT
//                                           signed, 120 a notch)
//       WM_KEYDOWN VK TIME        (WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP)
//   With --scan each key line also has the scan code and the extended-key
//   flag of its lParam, as a keyboard sets them:
//       WM_KEYDOWN VK scan=0x4b ext=1 TIME
//   With --moves also, per WM_MOUSEMOVE:
//       WM_MOUSEMOVE X Y HELD TIME   HELD the buttons down ("L", "L+M", ...;
//                                    "-" for none): L R M X1 X2
//   With --raw it takes the raw input of the keyboard and the mouse
//   (RIDEV_INPUTSINK) and prints each report:
//       WM_INPUT key VK scan=0x4d ext=1 up=0 TIME   (ext: RI_KEY_E0)
//       WM_INPUT mouse DX DY flags=0x0 TIME         (flags: usFlags; 0x1
//                                                    absolute)
//   With --hooks it also installs quillimo's own hook facility and prints
//   each event its callbacks receive:
//       hook TIME INJECTED VK NAME MESSAGE   (mouse: VK 0, NAME "-")
//   with --scan a key's scan-code form after it (" scan=0xe04d"), and with
//   --relative the set asks for the mouse's relative motion too:
//       hook TIME INJECTED 0 - mouse move relative DX DY
//   (--raw and --relative take the same raw input: use one of them.)
//   With --hidden its window is a message-only one, on no desktop: it gets
//   no input (use it with --hooks), and a session's end, which asks and then
//   ends every program with a window, passes it by.
// TIME is the message's own time (GetMessageTime / the hook's time).
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/hooks.h"

namespace {

const char* ButtonMessageName(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
      return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP:
      return "WM_LBUTTONUP";
    case WM_RBUTTONDOWN:
      return "WM_RBUTTONDOWN";
    case WM_RBUTTONUP:
      return "WM_RBUTTONUP";
    case WM_MBUTTONDOWN:
      return "WM_MBUTTONDOWN";
    case WM_MBUTTONUP:
      return "WM_MBUTTONUP";
    case WM_XBUTTONDOWN:
      return "WM_XBUTTONDOWN";
    case WM_XBUTTONUP:
      return "WM_XBUTTONUP";
    default:
      return nullptr;
  }
}

const char* KeyMessageName(UINT message) {
  switch (message) {
    case WM_KEYDOWN:
      return "WM_KEYDOWN";
    case WM_KEYUP:
      return "WM_KEYUP";
    case WM_SYSKEYDOWN:
      return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP:
      return "WM_SYSKEYUP";
    default:
      return nullptr;
  }
}

bool ready = false;
// Off by default: wine sends a move for every cursor jump and its echo,
// which tests that count messages do not want.
bool with_moves = false;
bool with_scan = false;

// The buttons a mouse message's key state says are down.
std::string HeldButtons(WPARAM wparam) {
  static const struct {
    WPARAM flag;
    const char* name;
  } kButtons[] = {{MK_LBUTTON, "L"},
                  {MK_RBUTTON, "R"},
                  {MK_MBUTTON, "M"},
                  {MK_XBUTTON1, "X1"},
                  {MK_XBUTTON2, "X2"}};
  std::string held;
  for (const auto& b : kButtons) {
    if ((GET_KEYSTATE_WPARAM(wparam) & b.flag) == 0) continue;
    if (!held.empty()) held += '+';
    held += b.name;
  }
  return held.empty() ? "-" : held;
}

void Line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

// A WM_INPUT report as a line.
void PrintRawInput(LPARAM lparam) {
  RAWINPUT raw;
  UINT size = sizeof raw;
  if (GetRawInputData(reinterpret_cast<HRAWINPUT>(lparam), RID_INPUT, &raw, &size,
                      sizeof(RAWINPUTHEADER)) == static_cast<UINT>(-1)) {
    return;
  }
  if (raw.header.dwType == RIM_TYPEKEYBOARD) {
    const RAWKEYBOARD& k = raw.data.keyboard;
    Line("WM_INPUT key %u scan=0x%x ext=%d up=%d %ld\n", static_cast<unsigned>(k.VKey),
         static_cast<unsigned>(k.MakeCode), (k.Flags & RI_KEY_E0) != 0 ? 1 : 0,
         (k.Flags & RI_KEY_BREAK) != 0 ? 1 : 0, GetMessageTime());
  } else if (raw.header.dwType == RIM_TYPEMOUSE) {
    const RAWMOUSE& m = raw.data.mouse;
    Line("WM_INPUT mouse %ld %ld flags=0x%x %ld\n", m.lLastX, m.lLastY,
         static_cast<unsigned>(m.usFlags), GetMessageTime());
  }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (const char* name = ButtonMessageName(message)) {
    POINT p = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    ClientToScreen(window, &p);
    if (message == WM_XBUTTONDOWN || message == WM_XBUTTONUP) {
      const WORD which = GET_XBUTTON_WPARAM(wparam);
      Line("%s %ld %ld %s %ld\n", name, p.x, p.y,
           which == XBUTTON1   ? "XBUTTON1"
           : which == XBUTTON2 ? "XBUTTON2"
                               : "XBUTTON?",
           GetMessageTime());
      // x buttons want TRUE back; the others 0.
      return TRUE;
    }
    Line("%s %ld %ld %ld\n", name, p.x, p.y, GetMessageTime());
    return 0;
  }
  if (const char* name = KeyMessageName(message)) {
    if (with_scan) {
      Line("%s %u scan=0x%x ext=%d %ld\n", name, static_cast<unsigned>(wparam),
           static_cast<unsigned>((lparam >> 16) & 0xff), (lparam & (1 << 24)) != 0 ? 1 : 0,
           GetMessageTime());
    } else {
      Line("%s %u %ld\n", name, static_cast<unsigned>(wparam), GetMessageTime());
    }
    // Not to DefWindowProc: Alt alone would open the window menu's modal
    // loop, and the probe must keep reading.
    return 0;
  }
  switch (message) {
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      // Wheel positions are screen positions already.
      Line("%s %d %d %d %ld\n", message == WM_MOUSEWHEEL ? "WM_MOUSEWHEEL" : "WM_MOUSEHWHEEL",
           static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)),
           static_cast<int>(GET_WHEEL_DELTA_WPARAM(wparam)), GetMessageTime());
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (with_moves) {
        POINT p = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        ClientToScreen(window, &p);
        Line("WM_MOUSEMOVE %ld %ld %s %ld\n", p.x, p.y, HeldButtons(wparam).c_str(),
             GetMessageTime());
      }
      return 0;
    }
    case WM_INPUT:
      PrintRawInput(lparam);
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_SETFOCUS:
      if (!ready) {
        ready = true;
        Line("ready\n");
      }
      return 0;
    case WM_TIMER:
      PostQuitMessage(0);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(window, &r);
      FillRect(reinterpret_cast<HDC>(wparam), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      return 1;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

void PrintHookEvent(const quillimo::HookEvent& e) {
  std::string more;
  if (e.is_key && with_scan) {
    char scan[24];
    std::snprintf(scan, sizeof scan, " scan=0x%x", static_cast<unsigned>(e.scan));
    more = scan;
  } else if (e.message_name == quillimo::kMouseMoveRelative) {
    more = " " + std::to_string(e.dx) + " " + std::to_string(e.dy);
  }
  Line("hook %lu %d %d %s %s%s\n", static_cast<unsigned long>(e.time_ms), e.injected ? 1 : 0,
       e.is_key ? e.key_code : 0, e.is_key ? e.key_name.c_str() : "-", e.message_name.c_str(),
       more.c_str());
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: win32_probe [--geometry WxH+X+Y] [--timeout SECONDS] [--hooks] [--moves] "
               "[--scan] [--raw] [--relative] [--hidden]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  int width = 800, height = 600, x = 0, y = 0;
  double timeout_s = 60;
  bool with_hooks = false;
  bool with_raw = false;
  bool with_relative = false;
  bool hidden = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--geometry" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d+%d+%d", &width, &height, &x, &y) != 4) Usage();
    } else if (arg == "--timeout" && i + 1 < argc) {
      timeout_s = std::atof(argv[++i]);
    } else if (arg == "--hooks") {
      with_hooks = true;
    } else if (arg == "--moves") {
      with_moves = true;
    } else if (arg == "--scan") {
      with_scan = true;
    } else if (arg == "--raw") {
      with_raw = true;
    } else if (arg == "--relative") {
      with_relative = true;
    } else if (arg == "--hidden") {
      hidden = true;
    } else {
      Usage();
    }
  }

  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = L"quillimo-probe";
  RegisterClassW(&window_class);
  // A popup has no frame, so its client area is where the geometry says.
  HWND window = CreateWindowExW(hidden ? 0 : WS_EX_TOPMOST, L"quillimo-probe", L"quillimo-probe",
                                hidden ? 0 : WS_POPUP, x, y, width, height,
                                hidden ? HWND_MESSAGE : nullptr, nullptr, instance, nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "win32_probe: cannot create the window (error %lu)\n", GetLastError());
    return 1;
  }

  std::unique_ptr<quillimo::HookFacility> facility;
  std::unique_ptr<quillimo::HookSet> set;
  if (with_hooks) {
    facility = quillimo::HookFacility::Create(nullptr);
    set = facility->NewHookSet();
    set->set_mouse_callback([](const quillimo::HookEvent& e) {
      PrintHookEvent(e);
      return true;
    });
    set->set_key_callback([](const quillimo::HookEvent& e) {
      PrintHookEvent(e);
      return true;
    });
    set->set_wants_relative(with_relative);
    set->HookMouse();
    set->HookKeyboard();
  }
  if (with_raw) {
    // Generic desktop: the mouse (2) and the keyboard (6).
    const RAWINPUTDEVICE devices[] = {{0x01, 0x02, RIDEV_INPUTSINK, window},
                                      {0x01, 0x06, RIDEV_INPUTSINK, window}};
    if (!RegisterRawInputDevices(devices, 2, sizeof devices[0])) {
      std::fprintf(stderr, "win32_probe: cannot take raw input (error %lu)\n", GetLastError());
      return 1;
    }
  }

  if (hidden) {
    ready = true;
    Line("ready\n");
  } else {
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    SetForegroundWindow(window);
    SetFocus(window);
  }
  SetTimer(window, 1, static_cast<UINT>(timeout_s * 1000), nullptr);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
