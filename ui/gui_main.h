// The windowed application, when this build has one.
#ifndef QUILLIMO_UI_GUI_MAIN_H_
#define QUILLIMO_UI_GUI_MAIN_H_

namespace quillimo {

// Runs the window until it closes and returns the exit status.
int gui_main(int argc, char** argv);

}  // namespace quillimo

#endif  // QUILLIMO_UI_GUI_MAIN_H_
