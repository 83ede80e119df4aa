// The start-up baseline: the smallest wx program with a window like ours (a
// frame, a panel, a button, a choice, a spin control), nothing else.
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/wx.h>

class MinimalApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "baseline", wxPoint(506, 283), wxSize(366, 201),
                              wxSTAY_ON_TOP | wxDEFAULT_FRAME_STYLE);
    auto* panel = new wxPanel(frame);
    new wxButton(panel, wxID_ANY, "button", wxPoint(202, 12), wxSize(56, 32));
    new wxChoice(panel, wxID_ANY, wxPoint(79, 15), wxSize(108, 25));
    new wxSpinCtrl(panel, wxID_ANY, "1", wxPoint(206, 101));
    frame->Show();
    return true;
  }
};

wxIMPLEMENT_APP(MinimalApp);
