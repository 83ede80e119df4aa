// The windowed application, when this build has one.
#ifndef QUILLIMO_UI_GUI_MAIN_H_
#define QUILLIMO_UI_GUI_MAIN_H_

#include <string>

namespace quillimo {

// Runs the window until it closes and returns the exit status: 128 + the
// signal when RequestWindowClose ended it. A second start on a desktop
// whose window is open brings that window to the front and returns 0.
int GuiMain(int argc, char** argv);

// The window's language chosen on the command line (--lang): the window
// opens in it and keeps it as its choice. Before GuiMain. Returns "" or,
// for a language the window does not have, a one-line usage error.
std::string SetWindowLanguage(const std::string& language);

// Closes the window as its close button does (a recording is saved, a run
// lets go of what it held, the tray icon goes) because of `signal` (SIGTERM,
// SIGHUP, SIGINT; the console closing or the session ending on Windows).
// Safe from any thread, also before the window is up; the first one counts.
void RequestWindowClose(int signal);

}  // namespace quillimo

#endif  // QUILLIMO_UI_GUI_MAIN_H_
