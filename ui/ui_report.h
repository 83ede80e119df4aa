// A report of the window's state for tests and bug reports: with
// QUILLIMO_UI_REPORT=FILE set, the window writes every control's name,
// place, size and text (the items and selection of a choice, the value of a
// field; the measured extent of a label's or a selection's text, and a
// tooltip), the client area and the display scale it was laid out for, to
// FILE as JSON, anew after every change the user could see.
#ifndef QUILLIMO_UI_UI_REPORT_H_
#define QUILLIMO_UI_UI_REPORT_H_

#include <map>
#include <string>

class wxWindow;

namespace quillimo {

// The file named by QUILLIMO_UI_REPORT, or "" when none is asked for.
const std::string& UiReportPath();

// Writes the report of `panel`'s controls to `path`, replacing the file in
// one step (a reader never sees half of it). Failures are ignored: the
// report must never disturb the window.
// `state` is reported beside the controls (the options, for one).
void WriteUiReport(const std::string& path, const wxWindow& panel,
                   const std::map<std::string, std::string>& state = {});

}  // namespace quillimo

#endif  // QUILLIMO_UI_UI_REPORT_H_
