#include "ui/boa_app.h"

#include <wx/init.h>

#include <cstdlib>
#include <iostream>

#include "ui/frame1.h"
#include "ui/gui_main.h"

wxIMPLEMENT_APP_NO_MAIN(quillimo::BoaApp);

namespace quillimo {

bool BoaApp::OnInit() {
  try {
    Frame1* frame = create(nullptr);
    frame->Show();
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
