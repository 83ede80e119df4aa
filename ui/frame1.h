// The main window: its controls, the script list, and the wiring between
// the status text, the playback run, the hotkeys and the recorder.
#ifndef QUILLIMO_UI_FRAME1_H_
#define QUILLIMO_UI_FRAME1_H_

#include <wx/frame.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/hooks.h"
#include "platform/input.h"
#include "state/status_text.h"
#include "ui/options.h"

class wxButton;
class wxChoice;
class wxPanel;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

namespace quillimo {

class Frame1;
class Playback;
class Recorder;
class TaskBarIcon;

// The one main window of the process; set first thing in its construction.
extern Frame1* mself;

// What the window runs on. The hook facility is made by the window, which
// hands it the dispatcher that brings its events to the GUI thread.
struct FramePlatform {
  std::unique_ptr<Clock> clock;
  std::unique_ptr<InputServices> input;
  std::function<std::unique_ptr<HookFacility>(Dispatcher)> make_hooks;

  // This platform's own (X11 or Win32). Throws std::runtime_error when it
  // cannot be reached (no X display).
  static FramePlatform Native();
};

class Frame1 : public wxFrame {
 public:
  Frame1(wxWindow* parent, FramePlatform platform);
  ~Frame1() override;

  // The selected script's full path (also printed), or "" when nothing is
  // selected.
  std::string get_script_path();
  // Picks the name for a new recording, lists it first and selects it;
  // returns its path.
  std::string new_script_path();
  // A start request (the Start button and the start hotkey).
  void start_playback();

  StatusText& status() { return status_; }
  // "Exit" in the tray menu: closes the window with force; a recording in
  // progress is saved without the menu's clicks.
  void CloseFromMenu();
  // A menu of ours is about to open (a recording leaves its clicks out).
  void MenuOpening();

  // The script names `choice_script` shows, newest first.
  std::vector<std::string> scripts;
  TaskBarIcon* taskBarIcon = nullptr;

 private:
  void _init_ctrls(wxWindow* parent);
  // The status label's listener, the platform, the run and the recorder.
  void ConnectPlatform(FramePlatform platform);
  void load_scripts();
  void init_hotkeys();
  void OnBtrecordButton(wxCommandEvent& event);
  void OnBtrunButton(wxCommandEvent& event);
  void OnChoice_startChoice(wxCommandEvent& event);
  void OnChoice_stopChoice(wxCommandEvent& event);
  void OnStimesChange(int value);
  void OnClose(wxCloseEvent& event);
  void OnIconfiy(wxIconizeEvent& event);
  bool OnHotkey(const HookEvent& event);
  // The options menu (a right click on the window's background).
  void OnOptionsMenu(wxMouseEvent& event);
  void SetOptions(const Options& options);
  // The record key's place in KEYS, or -1 for none.
  int record_choice() const;
  void ShowStatus(const std::string& text);
  void ShowScripts();
  // Rewrites the QUILLIMO_UI_REPORT file, if one is asked for.
  void Report();
  // Runs `task` on the GUI thread later, unless the window is gone by then.
  void PostToGui(std::function<void()> task);

  wxPanel* panel1 = nullptr;
  wxButton* btrecord = nullptr;
  wxButton* btrun = nullptr;
  wxStaticText* tnumrd = nullptr;
  wxStaticText* tstop = nullptr;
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
  Options options_;
  StatusText status_;
  RepeatCount repeat_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<InputServices> input_;
  std::unique_ptr<HookFacility> hooks_;
  std::unique_ptr<HookSet> hm_;   // recording
  std::unique_ptr<HookSet> hm2_;  // hotkeys
  std::unique_ptr<Playback> playback_;
  std::unique_ptr<Recorder> recorder_;
};

}  // namespace quillimo

#endif  // QUILLIMO_UI_FRAME1_H_
