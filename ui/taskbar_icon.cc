#include "ui/taskbar_icon.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "ui/about.h"
#include "ui/frame1.h"
#include "ui/gridwell_icon.h"

namespace quillimo {

TaskBarIcon::TaskBarIcon(Frame1* frame) : frame(frame) {
  SetIcon(GetGridwellBitmap(), wxEmptyString);
  Bind(wxEVT_TASKBAR_LEFT_DCLICK, &TaskBarIcon::OnTaskBarLeftDClick, this);
  Bind(wxEVT_MENU, &TaskBarIcon::OnAbout, this, ID_About);
  Bind(wxEVT_MENU, &TaskBarIcon::OnCloseshow, this, ID_Closeshow);
}

wxMenu* TaskBarIcon::CreatePopupMenu() {
  frame->MenuOpening();
  auto* menu = new wxMenu;
  menu->Append(ID_About, "About");
  menu->Append(ID_Closeshow, "Exit");
  return menu;
}

void TaskBarIcon::OnTaskBarLeftDClick(wxTaskBarIconEvent&) { frame->BringToFront(); }

void TaskBarIcon::OnAbout(wxCommandEvent& event) {
  wxMessageBox(kProjectWebAddress, "Quillimo");
  event.Skip();
}

void TaskBarIcon::OnCloseshow(wxCommandEvent& event) {
  // The frame's close handler removes this icon and destroys it later (we
  // are inside one of its handlers), so the Skip below is still safe.
  frame->CloseFromMenu();
  event.Skip();
}

}  // namespace quillimo
