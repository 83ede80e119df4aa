// The tray icon: a double-click brings the main window back, its menu offers
// "About" and "Exit".
#ifndef QUILLIMO_UI_TASKBAR_ICON_H_
#define QUILLIMO_UI_TASKBAR_ICON_H_

#include <wx/taskbar.h>
#include <wx/utils.h>

class wxMenu;

namespace quillimo {

class Frame1;

class TaskBarIcon : public wxTaskBarIcon {
 public:
  // Shows the icon at once. `frame` must outlive this object; the frame
  // removes and destroys the icon when it closes.
  explicit TaskBarIcon(Frame1* frame);

  static inline const wxWindowID ID_About = wxNewId();
  static inline const wxWindowID ID_Closeshow = wxNewId();

  Frame1* frame;

 protected:
  // The toolkit owns and deletes the returned menu.
  wxMenu* CreatePopupMenu() override;

 private:
  void OnTaskBarLeftDClick(wxTaskBarIconEvent& event);
  void OnAbout(wxCommandEvent& event);
  void OnCloseshow(wxCommandEvent& event);
};

}  // namespace quillimo

#endif  // QUILLIMO_UI_TASKBAR_ICON_H_
