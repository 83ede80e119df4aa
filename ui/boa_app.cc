#include "ui/boa_app.h"

#include <wx/init.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>

#include "ui/assert_log.h"
#include "ui/fonts.h"
#include "ui/frame1.h"
#include "ui/gui_main.h"
#include "ui/single_instance.h"
#include "ui/startup_trace.h"

wxIMPLEMENT_APP_NO_MAIN(quillimo::BoaApp);

namespace quillimo {
namespace {

// This desktop's window claim, held while the window lives.
std::unique_ptr<WindowClaim> window_claim;

// A close asked for by a signal: the first signal's number, and whether the
// application can take it yet.
std::mutex close_mutex;
int close_signal = 0;
bool app_ready = false;

void CloseForSignal() {
  if (mself != nullptr) mself->Close(true);
}

}  // namespace

void RequestWindowClose(int signal) {
  std::lock_guard lock(close_mutex);
  if (close_signal != 0) return;
  close_signal = signal;
  if (app_ready) wxTheApp->CallAfter([] { CloseForSignal(); });
}

BoaApp::~BoaApp() {
  if (fonts_.joinable()) fonts_.join();
}

bool BoaApp::OnInit() {
  StartupPhase("toolkit up");
#ifdef __WXGTK__
  // The window's first texts wait for the font configuration to load (a
  // large part of the start-up): loaded meanwhile, while the frame is made.
  // Not before GTK has started: it forks helpers as it starts, which a
  // second thread must not be running through.
  fonts_ = std::thread(WarmFontCache);
#endif
  try {
    Frame1* frame = create(nullptr);
    StartupPhase("hotkeys live");
    frame->Show();
    StartupPhase("shown");
    SetTopWindow(frame);
#ifdef __WXMSW__
    // Logoff and shutdown. Asked whether the session may end, the window
    // agrees and stays (another program may still cancel it; wx's own answer
    // would close the window then). Once it ends, Windows may end the
    // process as soon as WM_ENDSESSION is answered: the window closes there
    // and then, as for a termination request, and wx's own handler exits
    // with OnExit's status.
    Bind(wxEVT_QUERY_END_SESSION, [](wxCloseEvent&) {});
    Bind(wxEVT_END_SESSION, [this](wxCloseEvent& event) {
      RequestWindowClose(SIGTERM);
      CloseForSignal();
      // What the close left to be deleted goes now, the tray icon before
      // its window: wx's handler deletes the top-level windows itself, and
      // the icon deleted after its window would delete that again.
      DeletePendingObjects();
      event.Skip();
    });
#endif
    if (window_claim) {
      // A later start on this desktop asks for this window.
      window_claim->Listen([] {
        wxTheApp->CallAfter([] {
          if (mself != nullptr) mself->BringToFront();
        });
      });
    }
    std::lock_guard lock(close_mutex);
    app_ready = true;
    // A signal that came while the window was being made closes it now.
    if (close_signal != 0) CallAfter([] { CloseForSignal(); });
    return true;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return false;
  }
}

int BoaApp::OnExit() {
  int signal = 0;
  {
    std::lock_guard lock(close_mutex);
    app_ready = false;
    signal = close_signal;
  }
  // Its thread hands requests to this application: gone before it is.
  window_claim.reset();
  const int status = wxApp::OnExit();
  // The status wx exits with when the session ends on Windows; otherwise
  // main() returns the status.
  return signal != 0 ? 128 + signal : status;
}

Frame1* create(wxWindow* parent) { return new Frame1(parent, FramePlatform::Native()); }

int main(int argc, char** argv) {
#ifdef __WXGTK__
  // The window draws nothing with OpenGL, but GDK sets GL up at start
  // (loading and starting a software renderer on most desktops): a good part
  // of the start-up time. A user's own setting stands.
  setenv("GDK_GL", "disable", 0);
  // In a Wayland session GTK would open a native Wayland window, which can
  // neither stay on top nor see the X11 hooks' events: where XWayland is
  // there (DISPLAY), the window runs through it; a run still injects through
  // the session's own backend. A user's own setting stands.
  if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0') {
    setenv("GDK_BACKEND", "x11", 0);
  }
#endif
  StartupPhase("main");
  LogToolkitAssertions();
  try {
    window_claim = WindowClaim::Claim();
  } catch (const std::exception& e) {
    std::cerr << "quillimo: " << e.what() << '\n';
    return 1;
  }
  if (!window_claim) {
    std::cout << "Quillimo's window is open on this desktop already: brought it to the front"
              << std::endl;
    return 0;
  }
  const int status = wxEntry(argc, argv);
  window_claim.reset();
  // wxEntry reports an X display it cannot open itself, but only as a GTK
  // warning; say it plainly too.
  if (status != 0 && wxTheApp == nullptr) {
    const char* display = std::getenv("DISPLAY");
    std::cerr << "cannot open the window: no X display \"" << (display ? display : "(unset)")
              << "\"\n";
  }
  std::lock_guard lock(close_mutex);
  if (status == 0 && close_signal != 0) return 128 + close_signal;
  return status;
}

int GuiMain(int argc, char** argv) { return quillimo::main(argc, argv); }

}  // namespace quillimo
