#include "ui/boa_app.h"

#include <wx/init.h>

#include <cstdlib>
#include <iostream>

#include "ui/fonts.h"
#include "ui/frame1.h"
#include "ui/gui_main.h"
#include "ui/startup_trace.h"

wxIMPLEMENT_APP_NO_MAIN(quillimo::BoaApp);

namespace quillimo {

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
    return true;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return false;
  }
}

Frame1* create(wxWindow* parent) { return new Frame1(parent, FramePlatform::Native()); }

int main(int argc, char** argv) {
#ifdef __WXGTK__
  // The window draws nothing with OpenGL, but GDK sets GL up at start
  // (loading and starting a software renderer on most desktops): a good part
  // of the start-up time. A user's own setting stands.
  setenv("GDK_GL", "disable", 0);
#endif
  // wxEntry reports an X display it cannot open itself, but only as a GTK
  // warning; say it plainly too.
  startup_phase("main");
  const int status = wxEntry(argc, argv);
  if (status != 0 && wxTheApp == nullptr) {
    const char* display = std::getenv("DISPLAY");
    std::cerr << "cannot open the window: no X display \"" << (display ? display : "(unset)")
              << "\"\n";
  }
  return status;
}

int gui_main(int argc, char** argv) { return quillimo::main(argc, argv); }

}  // namespace quillimo
