#include "ui/frame1.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/thread.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "playback/player.h"
#include "playback/run.h"
#include "recording/recorder.h"
#include "script/library.h"
#include "ui/gridwell_icon.h"
#include "ui/hotkeys.h"
#include "ui/options_store.h"
#include "ui/taskbar_icon.h"
#include "ui/ui_report.h"

namespace quillimo {

Frame1* mself = nullptr;

namespace {

wxString U8(const char* text) { return wxString::FromUTF8(text); }

// `btrecord`: "record", and "end" while recording.
constexpr const char kRecordLabel[] = "录制";
constexpr const char kStopRecordLabel[] = "结束";

}  // namespace

FramePlatform FramePlatform::Native() {
  return {Clock::Create(), InputServices::Create(),
          [](Dispatcher dispatch) { return HookFacility::Create(std::move(dispatch)); }};
}

Frame1::Frame1(wxWindow* parent, FramePlatform platform) {
  mself = this;
  _init_ctrls(parent);
  ConnectPlatform(std::move(platform));
  SetIcon(GetGridwellIcon());
  taskBarIcon = new TaskBarIcon(this);
  Bind(wxEVT_CLOSE_WINDOW, &Frame1::OnClose, this);
  Bind(wxEVT_ICONIZE, &Frame1::OnIconfiy, this);
  load_scripts();
  init_hotkeys();
  Options saved = load_options();
  // The start and stop keys are not kept: a saved record key that is one of
  // them now moves on, as a choice would.
  if (saved.record_key != 0) {
    saved.record_key =
        kFirstHotkeyCode + keep_apart(saved.record_key - kFirstHotkeyCode,
                                      choice_start->GetSelection(), choice_stop->GetSelection());
  }
  SetOptions(saved);
  panel1->Bind(wxEVT_RIGHT_UP, &Frame1::OnOptionsMenu, this);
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
  const wxRect stimes_place(206, 101, 45, 18);
  stimes = new wxSpinCtrl(panel1, wxID_ANY, "0", stimes_place.GetPosition(), stimes_place.GetSize(),
                          wxSP_ARROW_KEYS, 0, 1000, 0, "stimes");
  stimes->SetValue(1);
#ifdef __WXGTK__
  // GTK cannot draw a spin control this small (its arrows alone need more):
  // grow it to the smallest size the toolkit can draw, from the same place.
  const wxSize best = stimes->GetBestSize();
  stimes->SetSize(std::max(stimes_place.width, best.x), std::max(stimes_place.height, best.y));
#else
  // wxMSW places the text part left of the given place (its spin button
  // goes where the control starts): put the whole control where it belongs.
  stimes->SetSize(stimes_place);
#endif
  repeat_.Set(1);
  stimes->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent& e) { OnStimesChange(e.GetPosition()); });
  stimes->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
    // Typing: follow the text as it stands.
    if (auto count = typed_repeat_count(e.GetString().utf8_string())) OnStimesChange(*count);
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
}

void Frame1::ConnectPlatform(FramePlatform platform) {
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
  clock_ = std::move(platform.clock);
  input_ = std::move(platform.input);
  hooks_ = platform.make_hooks([this](std::function<void()> task) { PostToGui(std::move(task)); });
  hm_ = hooks_->NewHookSet();
  hm2_ = hooks_->NewHookSet();
  playback_ =
      std::make_unique<Playback>(RunHost{status_, repeat_, *input_, *clock_, [this](bool shown) {
                                           PostToGui([this, shown] { tstop->Show(shown); });
                                         }});
  recorder_ = std::make_unique<Recorder>(
      status_, *hooks_, *hm_, *hm2_, *input_,
      RecorderView{[this](bool recording) {
                     btrecord->SetLabel(U8(recording ? kStopRecordLabel : kRecordLabel));
                   },
                   [this] {
                     choice_script->SetSelection(wxNOT_FOUND);
                     Report();
                   },
                   [this] { return new_script_path(); }, [this] { load_scripts(); },
                   [this](std::function<void()> task) { PostToGui(std::move(task)); }});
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
  if (ui_report_path().empty()) return;
  std::map<std::string, std::string> state = options_to_values(options_);
  const bool recording = recorder_ && recorder_->recording();
  state["recording"] = std::string(recording ? "1" : "0");
  write_ui_report(ui_report_path(), *panel1, state);
}

int Frame1::record_choice() const {
  return options_.record_key == 0 ? -1 : options_.record_key - kFirstHotkeyCode;
}

void Frame1::SetOptions(const Options& options) {
  const bool changed = options != options_;
  options_ = options;
  recorder_->set_options({.moves = options.record_moves,
                          .all_buttons = options.all_buttons,
                          .record_key = options.record_key});
  if (changed) save_options(options_);
  Report();
}

void Frame1::OnOptionsMenu(wxMouseEvent&) {
  // Labelled like the rest of the window: record mouse movement; wheel,
  // middle and side buttons; playback speed; record hotkey (none, F3-F12).
  wxMenu menu;
  const int moves = wxWindow::NewControlId();
  const int buttons = wxWindow::NewControlId();
  menu.AppendCheckItem(moves, U8("录制鼠标移动"))->Check(options_.record_moves);
  menu.AppendCheckItem(buttons, U8("滚轮、中键和侧键"))->Check(options_.all_buttons);
  auto* speeds = new wxMenu;
  std::vector<std::pair<int, double>> speed_ids;
  for (double speed : Player::kSpeeds) {
    const int id = wxWindow::NewControlId();
    speeds->AppendRadioItem(id, U8(speed_label(speed).c_str()))->Check(speed == options_.speed);
    speed_ids.emplace_back(id, speed);
  }
  menu.AppendSubMenu(speeds, U8("播放速度"));
  auto* keys = new wxMenu;
  std::vector<std::pair<int, int>> key_ids;  // menu id, choice (-1: none)
  for (int choice = -1; choice < static_cast<int>(KEYS.size()); ++choice) {
    const int id = wxWindow::NewControlId();
    keys->AppendRadioItem(id, choice < 0 ? U8("无") : wxString(KEYS[choice]))
        ->Check(choice == record_choice());
    key_ids.emplace_back(id, choice);
  }
  menu.AppendSubMenu(keys, U8("录制热键"));
  menu.Bind(wxEVT_MENU, [&](wxCommandEvent& e) {
    Options next = options_;
    if (e.GetId() == moves) next.record_moves = e.IsChecked();
    if (e.GetId() == buttons) next.all_buttons = e.IsChecked();
    for (const auto& [id, speed] : speed_ids) {
      if (e.GetId() == id) next.speed = speed;
    }
    for (const auto& [id, choice] : key_ids) {
      if (e.GetId() != id) continue;
      const int kept =
          keep_apart(choice, choice_start->GetSelection(), choice_stop->GetSelection());
      next.record_key = kept < 0 ? 0 : kFirstHotkeyCode + kept;
    }
    SetOptions(next);
  });
  PopupMenu(&menu);
  for (const auto& [id, unused] : speed_ids) wxWindow::UnreserveControlId(id);
  for (const auto& [id, unused] : key_ids) wxWindow::UnreserveControlId(id);
  wxWindow::UnreserveControlId(moves);
  wxWindow::UnreserveControlId(buttons);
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
  if (options_.record_key != 0 && event.key_code == options_.record_key) {
    // Started after this callback: the hooks it installs must not see the
    // release that started it.
    PostToGui([this] {
      if (!recorder_->recording()) recorder_->OnBtrecordButton();
    });
    return true;
  }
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
  playback_->start_playback([this] { return get_script_path(); },
                            PlaySettings{{.all_buttons = options_.all_buttons}, options_.speed});
}

void Frame1::OnBtrecordButton(wxCommandEvent&) { recorder_->OnBtrecordButton(); }

void Frame1::OnBtrunButton(wxCommandEvent& event) {
  start_playback();
  event.Skip();
}

void Frame1::OnChoice_startChoice(wxCommandEvent& event) {
  const int i =
      keep_apart(choice_start->GetSelection(), choice_stop->GetSelection(), record_choice());
  choice_start->SetSelection(i);
  textCtrl1->SetValue(std::to_string(i + kFirstHotkeyCode));
  Report();
  event.Skip();
}

void Frame1::OnChoice_stopChoice(wxCommandEvent& event) {
  const int j =
      keep_apart(choice_stop->GetSelection(), choice_start->GetSelection(), record_choice());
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
