#include "ui/boa_app.h"

#include <wx/init.h>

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

void request_window_close(int signal) {
  std::lock_guard lock(close_mutex);
  if (close_signal != 0) return;
  close_signal = signal;
  if (app_ready) wxTheApp->CallAfter([] { CloseForSignal(); });
}

BoaApp::~BoaApp() {
  if (fonts_.joinable()) fonts_.join();
}

bool BoaApp::OnInit() {
  startup_phase("toolkit up");
#ifdef __WXGTK__
  // The window's first texts wait for the font configuration to load (a
  // large part of the start-up): loaded meanwhile, while the frame is made.
  // Not before GTK has started: it forks helpers as it starts, which a
  // second thread must not be running through.
  fonts_ = std::thread(warm_font_cache);
#endif
  try {
    Frame1* frame = create(nullptr);
    startup_phase("hotkeys live");
    frame->Show();
    startup_phase("shown");
    SetTopWindow(frame);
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
  {
    std::lock_guard lock(close_mutex);
    app_ready = false;
  }
  // Its thread hands requests to this application: gone before it is.
  window_claim.reset();
  return wxApp::OnExit();
}

Frame1* create(wxWindow* parent) { return new Frame1(parent, FramePlatform::Native()); }

int main(int argc, char** argv) {
#ifdef __WXGTK__
  // The window draws nothing with OpenGL, but GDK sets GL up at start
  // (loading and starting a software renderer on most desktops): a good part
  // of the start-up time. A user's own setting stands.
  setenv("GDK_GL", "disable", 0);
#endif
  startup_phase("main");
  log_toolkit_assertions();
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

int gui_main(int argc, char** argv) { return quillimo::main(argc, argv); }

}  // namespace quillimo
