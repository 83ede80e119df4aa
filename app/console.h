// The console the program was started with, as the window sees it.
#ifndef QUILLIMO_APP_CONSOLE_H_
#define QUILLIMO_APP_CONSOLE_H_

namespace quillimo {

// Before the window opens: lets go of a console that exists for this
// process alone (on Windows, the console window that starting the console
// program from Explorer opens beside the main window). A console shared with
// the shell that started the program, or output that goes to a file or a
// pipe, stays as it is. Does nothing where programs have no such console.
void ReleaseOwnConsole();

}  // namespace quillimo

#endif  // QUILLIMO_APP_CONSOLE_H_
