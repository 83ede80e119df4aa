// A window that reports, one line per event, what really arrived from the X
// server: the end-to-end tests read it to see where clicks landed and which
// keys were typed, with the server's own times.
//
//   x11_probe [--geometry WxH+X+Y] [--timeout SECONDS] [--moves]
//       "ready" once mapped and focused, then per event:
//       button_press BUTTON X_ROOT Y_ROOT TIME   (button_release likewise;
//       any button: 4/5 the wheel, 6/7 left and right, 8/9 back and forward)
//       key_press KEYSYM KEYCODE TIME            (key_release likewise;
//       key_repeat for the server's autorepeat of a held key)
//       KEYSYM is the key's level-0 keysym, whatever the modifiers.
//   With --moves also, per pointer motion:
//       motion X_ROOT Y_ROOT HELD TIME   HELD the buttons 1-5 down before
//                                        it ("1", "1+2", ...; "-" for none)
//   x11_probe --keymap    every keycode with its keysyms, level by level
//   x11_probe --state     the keys ("keys 50 38") and buttons ("buttons 1")
//                         held down now
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

const char* KeysymName(Display* display, unsigned int keycode) {
  KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, 0);
  const char* name = keysym == NoSymbol ? nullptr : XKeysymToString(keysym);
  return name != nullptr ? name : "NoSymbol";
}

int DumpKeymap(Display* display) {
  int min_keycode, max_keycode, per_keycode;
  XDisplayKeycodes(display, &min_keycode, &max_keycode);
  KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(min_keycode),
                                     max_keycode - min_keycode + 1, &per_keycode);
  for (int code = min_keycode; code <= max_keycode; ++code) {
    std::printf("keycode %d", code);
    for (int level = 0; level < per_keycode; ++level) {
      KeySym ks = syms[(code - min_keycode) * per_keycode + level];
      const char* name = ks == NoSymbol ? nullptr : XKeysymToString(ks);
      std::printf(" %s", name != nullptr ? name : "NoSymbol");
    }
    std::printf("\n");
  }
  XFree(syms);
  return 0;
}

int DumpState(Display* display) {
  char keys[32];
  XQueryKeymap(display, keys);
  std::printf("keys");
  for (int code = 0; code < 256; ++code) {
    if (keys[code / 8] & (1 << (code % 8))) std::printf(" %d", code);
  }
  std::printf("\n");
  Window root, child;
  int rx, ry, wx, wy;
  unsigned int mask = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
  std::printf("buttons");
  const unsigned int button_masks[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask,
                                       Button5Mask};
  for (int i = 0; i < 5; ++i) {
    if (mask & button_masks[i]) std::printf(" %d", i + 1);
  }
  std::printf("\n");
  return 0;
}

std::string HeldButtons(unsigned int state) {
  const unsigned int button_masks[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask,
                                       Button5Mask};
  std::string held;
  for (int i = 0; i < 5; ++i) {
    if ((state & button_masks[i]) == 0) continue;
    if (!held.empty()) held += '+';
    held += std::to_string(i + 1);
  }
  return held.empty() ? "-" : held;
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: x11_probe [--geometry WxH+X+Y] [--timeout SECONDS] [--moves] | --keymap | "
               "--state\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  unsigned int width = 800, height = 600;
  int x = 0, y = 0;
  double timeout_s = 60;
  enum { kWindow, kKeymap, kState } mode = kWindow;
  bool with_moves = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--geometry" && i + 1 < argc) {
      int flags = XParseGeometry(argv[++i], &x, &y, &width, &height);
      if (!(flags & WidthValue) || !(flags & HeightValue)) Usage();
    } else if (arg == "--timeout" && i + 1 < argc) {
      timeout_s = std::atof(argv[++i]);
    } else if (arg == "--moves") {
      with_moves = true;
    } else if (arg == "--keymap") {
      mode = kKeymap;
    } else if (arg == "--state") {
      mode = kState;
    } else {
      Usage();
    }
  }

  // Taken through a signalfd so that the event loop ends cleanly.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr, "x11_probe: cannot open X display \"%s\"\n", name ? name : "");
    return 1;
  }
  if (mode != kWindow) {
    const int status = mode == kKeymap ? DumpKeymap(display) : DumpState(display);
    XCloseDisplay(display);
    return status;
  }

  // A held key then repeats as presses only, which the probe reports apart.
  XkbSetDetectableAutoRepeat(display, True, nullptr);
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = WhitePixel(display, screen);
  attributes.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask |
                          StructureNotifyMask | FocusChangeMask |
                          (with_moves ? PointerMotionMask : 0);
  Window window =
      XCreateWindow(display, RootWindow(display, screen), x, y, width, height, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  XStoreName(display, window, "quillimo-probe");
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = x;
  hints.y = y;
  hints.width = static_cast<int>(width);
  hints.height = static_cast<int>(height);
  XSetWMNormalHints(display, window, &hints);
  XMapRaised(display, window);
  XFlush(display);

  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::microseconds(static_cast<long long>(timeout_s * 1e6));
  bool mapped = false, ready = false;
  std::set<unsigned int> keys_down;
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {signal_fd, POLLIN, 0}};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      switch (event.type) {
        case MapNotify:
          if (!mapped) {
            mapped = true;
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
          }
          break;
        case FocusIn:
          if (!ready && mapped) {
            ready = true;
            std::printf("ready\n");
          }
          break;
        case ButtonPress:
        case ButtonRelease:
          std::printf(
              "%s %u %d %d %lu\n", event.type == ButtonPress ? "button_press" : "button_release",
              event.xbutton.button, event.xbutton.x_root, event.xbutton.y_root, event.xbutton.time);
          break;
        case MotionNotify:
          std::printf("motion %d %d %s %lu\n", event.xmotion.x_root, event.xmotion.y_root,
                      HeldButtons(event.xmotion.state).c_str(), event.xmotion.time);
          break;
        case KeyPress:
        case KeyRelease: {
          const unsigned int code = event.xkey.keycode;
          const char* what = "key_release";
          if (event.type == KeyPress) {
            what = keys_down.insert(code).second ? "key_press" : "key_repeat";
          } else {
            keys_down.erase(code);
          }
          std::printf("%s %s %u %lu\n", what, KeysymName(display, code), code, event.xkey.time);
          break;
        }
        case MappingNotify:
          XRefreshKeyboardMapping(&event.xmapping);
          break;
        default:
          break;
      }
      std::fflush(stdout);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    int n = poll(fds, 2, static_cast<int>(left));
    if (n > 0 && fds[1].revents != 0) break;
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return 0;
}
