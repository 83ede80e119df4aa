#include "ui/frame1.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/thread.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "playback/run.h"
#include "recording/recorder.h"
#include "script/library.h"
#include "ui/gridwell_icon.h"
#include "ui/hotkeys.h"
#include "ui/taskbar_icon.h"
#include "ui/ui_report.h"

namespace quillimo {

Frame1* mself = nullptr;

namespace {

wxString U8(const char* text) { return wxString::FromUTF8(text); }

}  // namespace

Frame1::Frame1(wxWindow* parent) {
  mself = this;
  _init_ctrls(parent);
  SetIcon(GetGridwellIcon());
  taskBarIcon = new TaskBarIcon(this);
  Bind(wxEVT_CLOSE_WINDOW, &Frame1::OnClose, this);
  Bind(wxEVT_ICONIZE, &Frame1::OnIconfiy, this);
  load_scripts();
  init_hotkeys();
  // Once the toolkit has settled the controls' sizes.
  if (!ui_report_path().empty()) CallAfter([this] { Report(); });
}

Frame1::~Frame1() {
  *alive_ = false;
  if (playback_) playback_->Shutdown();
  if (mself == this) mself = nullptr;
}

void Frame1::_init_ctrls(wxWindow* parent) {
  Create(parent, wxID_ANY, "Quillimo", wxPoint(506, 283), wxSize(366, 201),
         wxSTAY_ON_TOP | wxDEFAULT_FRAME_STYLE, "");
  SetClientSize(350, 163);
  panel1 = new wxPanel(this, wxID_ANY, wxPoint(0, 0), wxSize(350, 163), wxCAPTION, "panel1");

  btrecord = new wxButton(panel1, wxID_ANY, U8(kRecordLabel), wxPoint(202, 12), wxSize(56, 32), 0,
                          wxDefaultValidator, "btrecord");
  btrecord->Bind(wxEVT_BUTTON, &Frame1::OnBtrecordButton, this);
  btrun = new wxButton(panel1, wxID_ANY, U8("启动"), wxPoint(274, 12), wxSize(56, 32), 0,
                       wxDefaultValidator, "btrun");
  btrun->Bind(wxEVT_BUTTON, &Frame1::OnBtrunButton, this);
  tnumrd = new wxStaticText(panel1, wxID_ANY, kStatusReady, wxPoint(17, 135), wxSize(100, 36), 0,
                            "tnumrd");
  tstop = new wxStaticText(panel1, wxID_ANY, "If you want to stop it, Press F12", wxPoint(25, 332),
                           wxSize(183, 18), 0, "tstop");
  tstop->Show(false);
  stimes = new wxSpinCtrl(panel1, wxID_ANY, "0", wxPoint(206, 101), wxSize(45, 18), wxSP_ARROW_KEYS,
                          0, 1000, 0, "stimes");
  stimes->SetValue(1);
#ifdef __WXGTK__
  // GTK cannot draw a spin control this small (its arrows alone need more):
  // grow it to the smallest size the toolkit can draw, from the same place.
  const wxSize best = stimes->GetBestSize();
  stimes->SetSize(std::max(45, best.x), std::max(18, best.y));
#else
  // wxMSW places the text part left of the given place (its spin button
  // goes where the control starts): put the whole control where it belongs.
  stimes->SetSize(206, 101, 45, 18);
#endif
  repeat_.Set(1);
  stimes->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent& e) { OnStimesChange(e.GetPosition()); });
  stimes->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
    // Typing: follow the text as it stands, within the control's range.
    long value = 0;
    if (e.GetString().ToLong(&value))
      OnStimesChange(static_cast<int>(std::clamp(value, 0L, 1000L)));
    e.Skip();
  });
  staticText2 = new wxStaticText(panel1, wxID_ANY, U8("执行次数(0为无限循环)"), wxPoint(203, 61),
                                 wxSize(136, 26), 0, "staticText2");
  textCtrl1 = new wxTextCtrl(panel1, wxID_ANY, "119", wxPoint(24, 296), wxSize(40, 22), 0,
                             wxDefaultValidator, "textCtrl1");
  textCtrl2 = new wxTextCtrl(panel1, wxID_ANY, "123", wxPoint(80, 296), wxSize(36, 22), 0,
                             wxDefaultValidator, "textCtrl2");
  staticText3 = new wxStaticText(panel1, wxID_ANY, U8("脚本"), wxPoint(17, 20), wxSize(40, 32), 0,
                                 "staticText3");
  choice_script = new wxChoice(panel1, wxID_ANY, wxPoint(79, 15), wxSize(108, 25), 0, nullptr, 0,
                               wxDefaultValidator, "choice_script");
  staticText1 = new wxStaticText(panel1, wxID_ANY, U8("启动热键"), wxPoint(16, 63), wxSize(56, 24),
                                 0, "staticText1");
  staticText4 = new wxStaticText(panel1, wxID_ANY, U8("终止热键"), wxPoint(16, 102), wxSize(56, 32),
                                 0, "staticText4");
  choice_start = new wxChoice(panel1, wxID_ANY, wxPoint(79, 58), wxSize(108, 25), 0, nullptr, 0,
                              wxDefaultValidator, "choice_start");
  choice_start->Bind(wxEVT_CHOICE, &Frame1::OnChoice_startChoice, this);
  choice_stop = new wxChoice(panel1, wxID_ANY, wxPoint(79, 98), wxSize(108, 25), 0, nullptr, 0,
                             wxDefaultValidator, "choice_stop");
  choice_stop->Bind(wxEVT_CHOICE, &Frame1::OnChoice_stopChoice, this);

  status_.set_listener([this](const std::string& text) {
    if (wxThread::IsMain()) {
      ShowStatus(text);
    } else {
      PostToGui([this] { ShowStatus(status_.Get()); });
    }
  });

  // The platform: injection for runs and the cursor for recordings, the
  // hooks for the hotkeys and the recorder. Events come to the GUI thread
  // through the event loop.
  clock_ = Clock::Create();
  input_ = InputServices::Create();
  hooks_ = HookFacility::Create([this](std::function<void()> task) { PostToGui(std::move(task)); });
  hm_ = hooks_->NewHookSet();
  hm2_ = hooks_->NewHookSet();
  playback_ =
      std::make_unique<Playback>(RunHost{status_, repeat_, *input_, *clock_, [this](bool shown) {
                                           PostToGui([this, shown] { tstop->Show(shown); });
                                         }});
  recorder_ = std::make_unique<Recorder>(
      status_, *hooks_, *hm_, *hm2_, *input_,
      RecorderView{[this](const std::string& label) { btrecord->SetLabel(U8(label.c_str())); },
                   [this] {
                     choice_script->SetSelection(wxNOT_FOUND);
                     Report();
                   },
                   [this] { return new_script_path(); }, [this] { load_scripts(); }});
}

void Frame1::PostToGui(std::function<void()> task) {
  std::weak_ptr<bool> alive = alive_;
  wxTheApp->CallAfter([alive, task = std::move(task)] {
    if (auto a = alive.lock(); a && *a) task();
  });
}

void Frame1::ShowStatus(const std::string& text) {
  const wxString label = wxString::FromUTF8(text.c_str());
  tnumrd->SetLabel(label);
  // A long text (where a failed recording was kept) is cut by the label.
  tnumrd->SetToolTip(label);
  Report();
}

void Frame1::Report() {
  if (!ui_report_path().empty()) write_ui_report(ui_report_path(), *panel1);
}

void Frame1::load_scripts() {
  try {
    scripts = load_script_names(kScriptsFolder);
  } catch (const std::exception& e) {
    std::cerr << "scripts folder: " << e.what() << std::endl;
    scripts.clear();
  }
  ShowScripts();
  if (!scripts.empty()) choice_script->SetSelection(0);
  Report();
}

void Frame1::ShowScripts() {
  wxArrayString items;
  for (const std::string& name : scripts) items.Add(wxString::FromUTF8(name.c_str()));
  choice_script->Set(items);
}

std::string Frame1::get_script_path() {
  const int selection = choice_script->GetSelection();
  if (selection < 0 || selection >= static_cast<int>(scripts.size())) return "";
  std::error_code ec;
  const std::string path =
      (std::filesystem::current_path(ec) / kScriptsFolder / scripts[selection]).string();
  std::cout << path << std::endl;
  return path;
}

std::string Frame1::new_script_path() {
  const std::time_t now = std::time(nullptr);
  const std::string name =
      new_script_name(*std::localtime(&now), scripts, [](const std::string& candidate) {
        std::error_code ec;
        return std::filesystem::exists(
            std::filesystem::symlink_status(std::filesystem::path(kScriptsFolder) / candidate, ec));
      });
  scripts.insert(scripts.begin(), name);
  ShowScripts();
  choice_script->SetSelection(0);
  Report();
  return get_script_path();
}

void Frame1::init_hotkeys() {
  for (const std::string& key : KEYS) {
    choice_start->Append(key);
    choice_stop->Append(key);
  }
  choice_start->SetSelection(kDefaultStartChoice);
  choice_stop->SetSelection(kDefaultStopChoice);
  hm2_->set_key_callback([this](const HookEvent& e) { return OnHotkey(e); });
  hm2_->HookKeyboard();
}

bool Frame1::OnHotkey(const HookEvent& event) {
  if (event.message_name != kKeyUp) return true;
  switch (hotkey_action(event.key_code, textCtrl1->GetValue().ToStdString(),
                        textCtrl2->GetValue().ToStdString())) {
    case HotkeyAction::kStart:
      start_playback();
      break;
    case HotkeyAction::kStop:
      status_.Set(kStatusBreaked);
      break;
    case HotkeyAction::kNone:
      break;
  }
  return true;
}

void Frame1::start_playback() {
  playback_->start_playback([this] { return get_script_path(); });
}

void Frame1::OnBtrecordButton(wxCommandEvent&) { recorder_->OnBtrecordButton(); }

void Frame1::OnBtrunButton(wxCommandEvent& event) {
  start_playback();
  event.Skip();
}

void Frame1::OnChoice_startChoice(wxCommandEvent& event) {
  const int i = keep_apart(choice_start->GetSelection(), choice_stop->GetSelection());
  choice_start->SetSelection(i);
  textCtrl1->SetValue(std::to_string(i + kFirstHotkeyCode));
  Report();
  event.Skip();
}

void Frame1::OnChoice_stopChoice(wxCommandEvent& event) {
  const int j = keep_apart(choice_stop->GetSelection(), choice_start->GetSelection());
  choice_stop->SetSelection(j);
  textCtrl2->SetValue(std::to_string(j + kFirstHotkeyCode));
  Report();
  event.Skip();
}

void Frame1::OnStimesChange(int value) {
  repeat_.Set(value);
  Report();
}

void Frame1::CloseFromMenu() {
  closing_from_menu_ = true;
  Close(true);
}

void Frame1::MenuOpening() { recorder_->MenuOpening(); }

void Frame1::OnIconfiy(wxIconizeEvent& event) {
  // Minimising hides the window, but only when a tray exists to bring it
  // back (SetIcon succeeds without one). A restore is never hidden: with a
  // tray the restore is the double-click, which must end with it shown.
  if (event.IsIconized() && wxTaskBarIcon::IsAvailable()) Hide();
  event.Skip();
}

void Frame1::OnClose(wxCloseEvent& event) {
  // The icon goes first: on Windows the event loop does not end while one
  // exists. Destroy() defers the delete, as we may be inside its handler.
  if (taskBarIcon != nullptr) {
    taskBarIcon->RemoveIcon();
    taskBarIcon->Destroy();
    taskBarIcon = nullptr;
  }
  // Closing in the middle of a recording keeps it, as a stop would, without
  // the input that closed the window.
  recorder_->StopAndSave(closing_from_menu_ ? StopGesture::kMenu : StopGesture::kWindowClose);
  hm_->UnhookMouse();
  hm_->UnhookKeyboard();
  hm2_->UnhookKeyboard();
  // A run ends at once: its wait is woken, and no entry is replayed after it.
  playback_->Shutdown();
  Destroy();
  event.Skip();
}

}  // namespace quillimo
