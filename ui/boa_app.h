// The application object and the window's entry point.
#ifndef QUILLIMO_UI_BOA_APP_H_
#define QUILLIMO_UI_BOA_APP_H_

#include <wx/app.h>

#include <thread>

namespace quillimo {

class Frame1;

class BoaApp : public wxApp {
 public:
  ~BoaApp() override;
  bool OnInit() override;
  int OnExit() override;

 private:
  std::thread fonts_;
};

// A new main window with that parent.
Frame1* create(wxWindow* parent);

// Creates the application, runs its event loop until the last window is
// gone and returns the exit status. The console streams stay as they are.
int main(int argc, char** argv);

}  // namespace quillimo

#endif  // QUILLIMO_UI_BOA_APP_H_
