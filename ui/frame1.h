// The main window: its controls, showing what the window's model holds and
// handing it their events.
#ifndef QUILLIMO_UI_FRAME1_H_
#define QUILLIMO_UI_FRAME1_H_

#include <wx/frame.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/window_model.h"

class wxButton;
class wxDialog;
class wxChoice;
class wxPanel;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

namespace quillimo {

class Frame1;
class TaskBarIcon;

// The one main window of the process; set first thing in its construction.
extern Frame1* mself;

// Shows what its model holds and hands it the controls' events.
class Frame1 : public wxFrame, private WindowView {
 public:
  Frame1(wxWindow* parent, FramePlatform platform);
  ~Frame1() override;

  // "Exit" in the tray menu: closes the window with force; a recording in
  // progress is saved without the menu's clicks.
  void CloseFromMenu();
  // A menu of ours is about to open (a recording leaves its clicks out).
  void MenuOpening() { model_->MenuOpening(); }
  // Restored, shown and raised: the tray icon's double-click, and a second
  // start on the same desktop.
  void BringToFront();

  // Made once the window is up (null before, and after the close).
  TaskBarIcon* taskBarIcon = nullptr;

 private:
  void _init_ctrls(wxWindow* parent);
  // Places and sizes every control for the display's scale and the texts
  // they show now, and the window around them (at 100 %, as designed).
  void LayOut();
  // The selected script's whole name as the list's tooltip.
  void ShowScriptTip();
  // The controls' texts in the language in use (Tr).
  void ApplyLabels();
  void BindControls();
  void OnBtrecordButton(wxCommandEvent& event);
  void OnBtrunButton(wxCommandEvent& event);
  void OnChoice_startChoice(wxCommandEvent& event);
  void OnChoice_stopChoice(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnIconfiy(wxIconizeEvent& event);
  // The options menu (a right click on the window's background, or on the
  // status, which adds what the status offers).
  void ShowOptionsMenu(bool from_status);
  // Asks, while recordings that could not be saved are kept in memory,
  // whether the window may close without them (saving them again when the
  // user says so); false when it must stay.
  bool MayDropUnsaved();
  // The close itself: the tray icon, the model (a run ends, what cannot be
  // saved is kept where it can) and the window go.
  void Finish();

  // WindowView
  void ShowStatus(const std::string& text) override;
  void ShowRefusal(const std::string& reason) override;
  void ShowRecording(bool recording) override;
  void ShowPointerNotRecorded(const std::string& device) override;
  void ShowStopHint(bool shown) override;
  void ShowScripts(const std::vector<std::string>& names, int selection) override;
  void ShowHotkeys(int start_choice, int stop_choice, const std::string& start_code,
                   const std::string& stop_code) override;
  // Rewrites the QUILLIMO_UI_REPORT file, if one is asked for.
  void ShowLanguage(const std::string& language) override;
  void Changed() override;
  void Post(std::function<void()> task) override;
  bool IsOnFrame(int x, int y) const override;

  wxPanel* panel1 = nullptr;
  wxButton* btrecord = nullptr;
  wxButton* btrun = nullptr;
  wxStaticText* tnumrd = nullptr;
  wxStaticText* tstop = nullptr;
  // Whether `tstop` holds a recording's word on a pointer (not the hint).
  bool pointer_told_ = false;
  wxSpinCtrl* stimes = nullptr;
  wxStaticText* staticText2 = nullptr;
  wxTextCtrl* textCtrl1 = nullptr;
  wxTextCtrl* textCtrl2 = nullptr;
  wxStaticText* staticText3 = nullptr;
  wxChoice* choice_script = nullptr;
  wxStaticText* staticText1 = nullptr;
  wxStaticText* staticText4 = nullptr;
  wxChoice* choice_start = nullptr;
  wxChoice* choice_stop = nullptr;

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool closing_from_menu_ = false;
  bool closed_ = false;
  wxDialog* asking_ = nullptr;  // MayDropUnsaved's question, while it is open
  bool forced_while_asking_ = false;
  std::unique_ptr<WindowModel> model_;
};

}  // namespace quillimo

#endif  // QUILLIMO_UI_FRAME1_H_
