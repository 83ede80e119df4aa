#include "ui/frame1.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
// After the message dialog's base, which it builds on.
#include <wx/generic/msgdlgg.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

#include "options/option_table.h"
#include "platform/backend.h"
#include "playback/player.h"
#include "script/library.h"
#include "script/utf8.h"
#include "session/hotkeys.h"
#include "ui/display_scale.h"
#include "ui/gridwell_icon.h"
#include "ui/gui_main.h"
#include "ui/options_store.h"
#include "ui/startup_trace.h"
#include "ui/taskbar_icon.h"
#include "ui/translation.h"
#include "ui/ui_report.h"
#include "ui/window_layout.h"

namespace quillimo {

Frame1* mself = nullptr;

namespace {

wxString U8(const char* text) { return wxString::FromUTF8(text); }

// `btrecord`: "record", and "end" while recording.
constexpr const char* kRecordLabel = TrLater("录制");
constexpr const char* kStopRecordLabel = TrLater("结束");
// The other fixed texts: start, run count (0: without end), script, start
// hotkey, stop hotkey.
constexpr const char* kRunLabel = TrLater("启动");
constexpr const char* kTimesLabel = TrLater("执行次数(0为无限循环)");
constexpr const char* kScriptLabel = TrLater("脚本");
constexpr const char* kStartKeyLabel = TrLater("启动热键");
constexpr const char* kStopKeyLabel = TrLater("终止热键");
// A recording's word on a pointing device it cannot take (%s: its name).
constexpr const char* kPointerNotRecorded =
    TrLater("“%s”也是键盘：它在 Wayland 窗口里的点击录不到");
// The run's hint, which the recording's word takes the place of meanwhile.
constexpr const char* kStopHint = "If you want to stop it, Press F12";

// The fixed labels keep their place and size in every language (the toolkit
// would fit a label to each new text).
constexpr long kLabelStyle = wxST_NO_AUTORESIZE;

// Chosen with --lang, for the window made next.
std::string& CommandLineLanguage() {
  static std::string language;
  return language;
}

}  // namespace

std::string SetWindowLanguage(const std::string& language) {
  std::string known;
  for (const char* name : kLanguages) {
    if (language == name) {
      CommandLineLanguage() = language;
      return "";
    }
    known += known.empty() ? name : std::string(" or ") + name;
  }
  return "--lang " + language + ": the window speaks " + known;
}

FramePlatform FramePlatform::Native() {
  // The input backend is made by the model, from the saved choice: a choice
  // that cannot be had (no access to /dev/uinput) is shown in the window,
  // which stays usable to change it.
  FramePlatform platform{
      Clock::Create(),
      nullptr,
      [](Dispatcher dispatch) { return HookFacility::Create(std::move(dispatch)); },
      [](const std::string& name) { return CreateBackend(name); },
      BackendNames(),
      ForcedBackend()};
  platform.forced_language = CommandLineLanguage();
  platform.session_backends = SessionBackends();
  if (HeldInputOutlivesProcess(ForcedBackend())) platform.guardian = StartGuardian();
  return platform;
}

Frame1::Frame1(wxWindow* parent, FramePlatform platform) {
  mself = this;
  _init_ctrls(parent);
  for (const std::string& key : KEYS) {
    choice_start->Append(key);
    choice_stop->Append(key);
  }
  LayOut();
  WindowView& view = *this;
  model_ = std::make_unique<WindowModel>(
      view, std::move(platform), OptionsStore{LoadOptions, SaveOptionsFile}, kScriptsFolder);
  BindControls();
  // Every size there is, for the title bar and the taskbar button.
  SetIcons(GetGridwellIcons());
  // Not needed for the first paint: made once the window is up.
  CallAfter([this] {
    if (!closed_ && taskBarIcon == nullptr) taskBarIcon = new TaskBarIcon(this);
    StartupPhase("tray icon");
  });
  // Once the toolkit has settled the controls' sizes.
  if (!UiReportPath().empty()) CallAfter([this] { Changed(); });
}

Frame1::~Frame1() {
  *alive_ = false;
  model_.reset();
  if (mself == this) mself = nullptr;
}

namespace {

wxPoint PlaceOf(const char* name) {
  const Box box = DesignedBox(name);
  return wxPoint(box.x, box.y);
}

wxSize SizeOf(const char* name) {
  const Box box = DesignedBox(name);
  return wxSize(box.width, box.height);
}

}  // namespace

void Frame1::_init_ctrls(wxWindow* parent) {
  Create(parent, wxID_ANY, "Quillimo", wxPoint(506, 283), wxSize(366, 201),
         wxSTAY_ON_TOP | wxDEFAULT_FRAME_STYLE, "");
  SetClientSize(kDesignClientWidth, kDesignClientHeight);
  panel1 = new wxPanel(this, wxID_ANY, wxPoint(0, 0),
                       wxSize(kDesignClientWidth, kDesignClientHeight), wxCAPTION, "panel1");

  btrecord = new wxButton(panel1, wxID_ANY, Tr(kRecordLabel), PlaceOf("btrecord"),
                          SizeOf("btrecord"), 0, wxDefaultValidator, "btrecord");
  btrun = new wxButton(panel1, wxID_ANY, Tr(kRunLabel), PlaceOf("btrun"), SizeOf("btrun"), 0,
                       wxDefaultValidator, "btrun");
  tnumrd = new wxStaticText(panel1, wxID_ANY, kStatusReady, PlaceOf("tnumrd"), SizeOf("tnumrd"), 0,
                            "tnumrd");
  tstop =
      new wxStaticText(panel1, wxID_ANY, kStopHint, PlaceOf("tstop"), SizeOf("tstop"), 0, "tstop");
  tstop->Show(false);
  stimes = new wxSpinCtrl(panel1, wxID_ANY, "0", PlaceOf("stimes"), SizeOf("stimes"),
                          wxSP_ARROW_KEYS, 0, 1000, 0, "stimes");
  stimes->SetValue(1);
  staticText2 = new wxStaticText(panel1, wxID_ANY, Tr(kTimesLabel), PlaceOf("staticText2"),
                                 SizeOf("staticText2"), kLabelStyle, "staticText2");
  textCtrl1 = new wxTextCtrl(panel1, wxID_ANY, "119", PlaceOf("textCtrl1"), SizeOf("textCtrl1"), 0,
                             wxDefaultValidator, "textCtrl1");
  textCtrl2 = new wxTextCtrl(panel1, wxID_ANY, "123", PlaceOf("textCtrl2"), SizeOf("textCtrl2"), 0,
                             wxDefaultValidator, "textCtrl2");
  staticText3 = new wxStaticText(panel1, wxID_ANY, Tr(kScriptLabel), PlaceOf("staticText3"),
                                 SizeOf("staticText3"), kLabelStyle, "staticText3");
  choice_script = new wxChoice(panel1, wxID_ANY, PlaceOf("choice_script"), SizeOf("choice_script"),
                               0, nullptr, 0, wxDefaultValidator, "choice_script");
  staticText1 = new wxStaticText(panel1, wxID_ANY, Tr(kStartKeyLabel), PlaceOf("staticText1"),
                                 SizeOf("staticText1"), kLabelStyle, "staticText1");
  staticText4 = new wxStaticText(panel1, wxID_ANY, Tr(kStopKeyLabel), PlaceOf("staticText4"),
                                 SizeOf("staticText4"), kLabelStyle, "staticText4");
  choice_start = new wxChoice(panel1, wxID_ANY, PlaceOf("choice_start"), SizeOf("choice_start"), 0,
                              nullptr, 0, wxDefaultValidator, "choice_start");
  choice_stop = new wxChoice(panel1, wxID_ANY, PlaceOf("choice_stop"), SizeOf("choice_stop"), 0,
                             nullptr, 0, wxDefaultValidator, "choice_stop");
  FitChoicePadding(*choice_script);
}

void Frame1::LayOut() {
  const double scale = DisplayScale(*this);
  auto widest = [](const wxWindow& control, const std::vector<wxString>& texts) {
    wxSize most;
    for (const wxString& text : texts) {
      const wxSize extent = control.GetTextExtent(text);
      most.x = std::max(most.x, extent.x);
      most.y = std::max(most.y, extent.y);
    }
    if (most.y == 0) most.y = control.GetCharHeight();
    return most;
  };
  auto px = [scale](int dip) { return static_cast<int>(std::lround(dip * scale)); };
  std::vector<ControlPlan> plans;
  std::vector<wxWindow*> controls;
  for (const DesignedControl& designed : WindowDesign()) {
    wxWindow* control = panel1->FindWindow(designed.name);
    if (control == nullptr) continue;
    ControlPlan plan{designed.name, designed.box};
    if (control == btrecord) {
      // Either label, so that a recording's start does not move the window.
      const wxSize text = widest(*control, {Tr(kRecordLabel), Tr(kStopRecordLabel)});
      plan.need_width = text.x + px(8);
      plan.need_height = text.y + px(10);
    } else if (dynamic_cast<wxButton*>(control) != nullptr) {
      const wxSize text = widest(*control, {control->GetLabel()});
      plan.need_width = text.x + px(8);
      plan.need_height = text.y + px(10);
    } else if (auto* choice = dynamic_cast<wxChoice*>(control)) {
      const wxArrayString items = choice->GetStrings();
      const wxSize text = widest(*choice, std::vector<wxString>(items.begin(), items.end()));
      // Script names have no bound: the list shows the whole name in its
      // popup and its tooltip, and keeps its designed width.
      if (choice != choice_script) plan.need_width = text.x + ChoiceFrameWidth(scale);
      plan.need_height = control->GetCharHeight() + ChoiceFrameHeight(scale);
    } else if (control == stimes) {
#ifdef __WXGTK__
      // GTK cannot draw a spin control as small as designed (its arrows
      // alone need more): the smallest it can draw, from the same place.
      control->InvalidateBestSize();
      const wxSize best = control->GetBestSize();
      plan.need_width = best.x;
      plan.need_height = best.y;
#endif
      // wxMSW draws it at the given place (its spin button within).
    } else if (auto* field = dynamic_cast<wxTextCtrl*>(control)) {
      const wxSize text = widest(*field, {field->GetValue()});
      plan.need_width = text.x + px(8);
      plan.need_height = text.y + px(4);
    } else {
      const wxSize text = control->GetTextExtent(control->GetLabel());
      // The status label grows with its text by itself (over the
      // background, not pushing the spin control away). The hint, below the
      // client area, is as wide as its text: the toolkit's font may need
      // more than the designed width.
      if (control != tnumrd) plan.need_width = text.x;
      plan.need_height = std::max(text.y, control->GetCharHeight());
    }
    plans.push_back(plan);
    controls.push_back(control);
  }
  const WindowLayout layout = LayOutWindow(plans, kDesignClientWidth, kDesignClientHeight, scale);
  for (size_t i = 0; i < controls.size(); ++i) {
    const Box& box = layout.boxes[i];
    int width = box.width;
    // A long status keeps the width its text took.
    if (controls[i] == tnumrd) width = std::max(width, tnumrd->GetTextExtent(tnumrd->GetLabel()).x);
    controls[i]->SetSize(box.x, box.y, width, box.height);
  }
  const wxSize client(layout.client_width, layout.client_height);
  if (GetClientSize() != client) SetClientSize(client);
  panel1->SetSize(GetClientSize());
}

void Frame1::BindControls() {
  btrecord->Bind(wxEVT_BUTTON, &Frame1::OnBtrecordButton, this);
  btrun->Bind(wxEVT_BUTTON, &Frame1::OnBtrunButton, this);
  stimes->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent& e) { model_->OnRepeatCount(e.GetPosition()); });
  stimes->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
    model_->OnRepeatText(e.GetString().utf8_string());
    e.Skip();
  });
  textCtrl1->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
    model_->OnStartCodeText(e.GetString().utf8_string());
    e.Skip();
  });
  textCtrl2->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
    model_->OnStopCodeText(e.GetString().utf8_string());
    e.Skip();
  });
  choice_script->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
    model_->OnScriptChoice(choice_script->GetSelection());
    ShowScriptTip();
    e.Skip();
  });
  choice_start->Bind(wxEVT_CHOICE, &Frame1::OnChoice_startChoice, this);
  choice_stop->Bind(wxEVT_CHOICE, &Frame1::OnChoice_stopChoice, this);
  panel1->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent&) { ShowOptionsMenu(false); });
  // A long status (a failure's reason) grows its label over the background,
  // where the menu is: the label opens it too, with what the status offers
  // first (saving a recording kept in memory again).
  tnumrd->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent&) { ShowOptionsMenu(true); });
  // Moved to a monitor of another scale (Windows), or the display's scale
  // changed under it.
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& e) {
    LayOut();
    Changed();
    e.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, &Frame1::OnClose, this);
  Bind(wxEVT_ICONIZE, &Frame1::OnIconfiy, this);
}

void Frame1::Post(std::function<void()> task) {
  std::weak_ptr<bool> alive = alive_;
  wxTheApp->CallAfter([alive, task = std::move(task)] {
    if (auto a = alive.lock(); a && *a) task();
  });
}

bool Frame1::IsOnFrame(int x, int y) const {
  // The outer rectangle holds the window manager's decorations; the client
  // area is ours.
  const wxPoint p(x, y);
  const wxRect client(ClientToScreen(wxPoint(0, 0)), GetClientSize());
  return GetScreenRect().Contains(p) && !client.Contains(p);
}

void Frame1::ShowStatus(const std::string& text) {
  const wxString label = wxString::FromUTF8(text.c_str());
  tnumrd->SetLabel(label);
  // A long text (where a failed recording was kept) is cut by the label.
  tnumrd->SetToolTip(label);
  Changed();
}

void Frame1::ShowRefusal(const std::string& reason) {
  tnumrd->SetToolTip(tnumrd->GetLabel() + "\n" + wxString::FromUTF8(reason.c_str()));
}

void Frame1::ShowRecording(bool recording) {
  btrecord->SetLabel(Tr(recording ? kStopRecordLabel : kRecordLabel));
  if (!recording && pointer_told_) ShowStopHint(false);
}

void Frame1::ShowPointerNotRecorded(const std::string& device) {
  // A device's name is whatever it calls itself: shown as text, cut short.
  const wxString name = wxString::FromUTF8(DisplayableUtf8(device.substr(0, 80)));
  const wxString text = wxString::Format(Tr(kPointerNotRecorded), name);
  // In the run's hint's place, free while recording, until it ends.
  tstop->SetLabelText(text);
  tstop->SetToolTip(text);
  tstop->Show(true);
  pointer_told_ = true;
  LayOut();
  Changed();
}

void Frame1::ShowLanguage(const std::string& language) {
  if (const std::string failure = UseLanguage(language); !failure.empty()) {
    std::cerr << "the window stays in Chinese: " << failure << std::endl;
  }
  ApplyLabels();
  Changed();
}

void Frame1::ApplyLabels() {
  ShowRecording(model_ && model_->recording());
  btrun->SetLabel(Tr(kRunLabel));
  staticText2->SetLabel(Tr(kTimesLabel));
  staticText3->SetLabel(Tr(kScriptLabel));
  staticText1->SetLabel(Tr(kStartKeyLabel));
  staticText4->SetLabel(Tr(kStopKeyLabel));
  LayOut();
}

void Frame1::ShowStopHint(bool shown) {
  if (pointer_told_) {
    pointer_told_ = false;
    tstop->SetLabelText(kStopHint);
    tstop->UnsetToolTip();
    LayOut();
  }
  tstop->Show(shown);
}

void Frame1::ShowScripts(const std::vector<std::string>& names, int selection) {
  wxArrayString items;
  // A name that is not UTF-8 (any bytes on Linux) would show as nothing.
  for (const std::string& name : names) items.Add(wxString::FromUTF8(DisplayableUtf8(name)));
  if (items != choice_script->GetStrings()) choice_script->Set(items);
  choice_script->SetSelection(selection < 0 ? wxNOT_FOUND : selection);
  ShowScriptTip();
}

void Frame1::ShowScriptTip() {
  // The closed list cuts a long name; the tip shows it whole.
  const int selection = choice_script->GetSelection();
  if (selection == wxNOT_FOUND) {
    choice_script->UnsetToolTip();
  } else {
    choice_script->SetToolTip(choice_script->GetString(selection));
  }
}

void Frame1::ShowHotkeys(int start_choice, int stop_choice, const std::string& start_code,
                         const std::string& stop_code) {
  choice_start->SetSelection(start_choice);
  choice_stop->SetSelection(stop_choice);
  // Not SetValue: the fields' own edits are what their events report.
  textCtrl1->ChangeValue(wxString::FromUTF8(start_code.c_str()));
  textCtrl2->ChangeValue(wxString::FromUTF8(stop_code.c_str()));
}

void Frame1::Changed() {
  if (UiReportPath().empty() || !model_) return;
  std::map<std::string, std::string> state = OptionsToValues(model_->options());
  state["recording"] = std::string(model_->recording() ? "1" : "0");
  WriteUiReport(UiReportPath(), *panel1, state);
}

void Frame1::ShowOptionsMenu(bool from_status) {
  // The option table's items, in its order and with its labels: record
  // mouse movement; wheel, middle and side buttons; playback speed; record
  // hotkey (none, F3-F12); the replay backend, where there is a choice; the
  // language; physical keys and relative mouse motion, last.
  // Ids of our own above the toolkit's, used by this menu alone while it is
  // open. (An item made with an id from NewControlId takes it over and gives
  // it back itself: giving it back here as well failed the toolkit's checks
  // once per item.)
  int next_id = wxID_HIGHEST + 1;
  // During a recording the click that opened the menu and those in it are
  // the window's, not the user's recorded input.
  model_->MenuOpening();
  wxMenu menu;
  // From the status: save the recordings kept in memory again.
  const int retry = next_id++;
  if (from_status && model_->unsaved() > 0) {
    // Not while a recording or a run is under way (their status is their
    // state); at their end.
    menu.Append(retry, Tr("再次保存录制"))->Enable(!model_->status().IsBusy());
    menu.AppendSeparator();
  }
  const Options& options = model_->options();
  const bool recording = model_->recording();
  // What each item sets in the options; the record key's items instead
  // choose it beside the start and stop keys.
  std::vector<std::pair<int, std::function<void(Options*, bool checked)>>> sets;
  std::vector<std::pair<int, int>> key_ids;  // menu id, choice (-1: none)
  for (const OptionSpec& option : OptionTable()) {
    const OptionMenu& item = option.menu;
    if (item.item == MenuItem::kNone) continue;
    const wxString label = item.translated ? Tr(item.label) : U8(item.label);
    switch (item.item) {
      case MenuItem::kNone:
        break;
      case MenuItem::kCheck: {
        const int id = next_id++;
        const auto field = std::get<YesNoForm>(option.form).field;
        // The others apply to a recording in progress at once.
        const bool fixed = item.fixed_while_recording && recording;
        wxMenuItem* check =
            menu.AppendCheckItem(id, fixed ? label + " (" + Tr("录制时不能更改") + ")" : label);
        check->Check(options.*field);
        if (item.fixed_while_recording) check->Enable(!recording);
        sets.emplace_back(id, [field](Options* next, bool checked) { next->*field = checked; });
        break;
      }
      case MenuItem::kSpeeds: {
        const auto field = std::get<SpeedForm>(option.form).field;
        auto* speeds = new wxMenu;
        for (double speed : Player::kSpeeds) {
          const int id = next_id++;
          speeds->AppendRadioItem(id, U8(SpeedLabel(speed).c_str()))
              ->Check(speed == options.*field);
          sets.emplace_back(id, [field, speed](Options* next, bool) { next->*field = speed; });
        }
        menu.AppendSubMenu(speeds, label);
        break;
      }
      case MenuItem::kRecordKey: {
        auto* keys = new wxMenu;
        for (int choice = -1; choice < static_cast<int>(KEYS.size()); ++choice) {
          const int id = next_id++;
          keys->AppendRadioItem(id, choice < 0 ? Tr("无") : wxString(KEYS[choice]))
              ->Check(choice == model_->record_choice());
          key_ids.emplace_back(id, choice);
        }
        menu.AppendSubMenu(keys, label);
        break;
      }
      case MenuItem::kBackends: {
        // What runs inject through: the session's choice (自动, automatic) or
        // one by name. Only where there is a choice.
        if (model_->backends().empty()) break;
        const auto field = std::get<NameForm>(option.form).field;
        auto* backends = new wxMenu;
        std::vector<std::string> names{""};
        names.insert(names.end(), model_->backends().begin(), model_->backends().end());
        for (const std::string& name : names) {
          const int id = next_id++;
          backends->AppendRadioItem(id, name.empty() ? Tr("自动") : wxString::FromUTF8(name))
              ->Check(name == options.*field);
          sets.emplace_back(id, [field, name](Options* next, bool) { next->*field = name; });
        }
        menu.AppendSubMenu(backends, label);
        break;
      }
      case MenuItem::kLanguages: {
        // Each language by its own name.
        const NameForm& form = std::get<NameForm>(option.form);
        auto* languages = new wxMenu;
        for (const char* language : form.names) {
          const int id = next_id++;
          const std::string name = language;
          languages->AppendRadioItem(id, name == "zh" ? U8("中文") : wxString("English"))
              ->Check(name == options.*form.field);
          sets.emplace_back(
              id, [field = form.field, name](Options* next, bool) { next->*field = name; });
        }
        menu.AppendSubMenu(languages, label);
        break;
      }
    }
  }
  menu.Bind(wxEVT_MENU, [&](wxCommandEvent& e) {
    if (e.GetId() == retry) return model_->RetrySave();
    for (const auto& [id, choice] : key_ids) {
      if (e.GetId() == id) return model_->ChooseRecordKey(choice);
    }
    Options next = model_->options();
    for (const auto& [id, set] : sets) {
      if (e.GetId() == id) set(&next, e.IsChecked());
    }
    model_->SetOptions(next);
  });
  PopupMenu(&menu);
  model_->MenuClosed();
}

void Frame1::OnBtrecordButton(wxCommandEvent&) { model_->OnRecordButton(); }

void Frame1::OnBtrunButton(wxCommandEvent& event) {
  model_->OnRunButton();
  event.Skip();
}

void Frame1::OnChoice_startChoice(wxCommandEvent& event) {
  model_->OnStartChoice(choice_start->GetSelection());
  event.Skip();
}

void Frame1::OnChoice_stopChoice(wxCommandEvent& event) {
  model_->OnStopChoice(choice_stop->GetSelection());
  event.Skip();
}

void Frame1::CloseFromMenu() {
  closing_from_menu_ = true;
  Close(true);
}

void Frame1::BringToFront() {
  // Restore before testing the shown state, so that this ends with the
  // window restored, shown and raised whatever the order of the toolkit's
  // notifications. A hidden window was hidden by minimising and counts as
  // minimised: GTK reports it restored once hidden, yet would map it iconic
  // again if it were shown without a restore.
  if (IsIconized() || !IsShown()) Iconize(false);
  if (!IsShown()) Show(true);
  Raise();
}

void Frame1::OnIconfiy(wxIconizeEvent& event) {
  // Minimising hides the window, but only when a tray exists to bring it
  // back (SetIcon succeeds without one). A restore is never hidden: with a
  // tray the restore is the double-click, which must end with it shown.
  if (event.IsIconized() && wxTaskBarIcon::IsAvailable()) Hide();
  event.Skip();
}

bool Frame1::MayDropUnsaved() {
  while (model_->unsaved() > 0) {
    // The toolkit's own dialog, not the system's: a close that cannot wait
    // (a signal) can end it.
    wxGenericMessageDialog ask(this,
                               Tr("录制未能保存，只在内存中。关闭窗口会丢失它。") + "\n\n" +
                                   wxString::FromUTF8(model_->unsaved_reason()),
                               "Quillimo", wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT | wxICON_WARNING);
    ask.SetYesNoCancelLabels(Tr("再次保存"), Tr("不保存，关闭"), Tr("取消"));
    asking_ = &ask;
    const int answer = ask.ShowModal();
    asking_ = nullptr;
    // A close nobody can answer came meanwhile (a signal): it decides.
    if (forced_while_asking_) return true;
    if (answer == wxID_NO) {
      std::cerr << "closed without the recording that could not be saved ("
                << model_->unsaved_reason() << ")" << std::endl;
      model_->DropUnsaved();
      return true;
    }
    if (answer != wxID_YES) return false;
    model_->RetrySave();
  }
  return true;
}

void Frame1::OnClose(wxCloseEvent& event) {
  if (asking_ != nullptr) {
    // Closed again while the question is open: only a forced close (a
    // signal, the session's end) can come here. What cannot be saved is
    // kept where it can at once; the question goes, and the close it
    // interrupted ends the window (not here: the question is its child).
    forced_while_asking_ = true;
    model_->Close(closing_from_menu_);
    asking_->EndModal(wxID_CANCEL);
    return;
  }
  // A close the user asked for (the close button, Alt+F4, the tray's Exit)
  // asks before a recording that cannot be saved is dropped; one nobody can
  // answer keeps it where it still can.
  if (event.CanVeto() || closing_from_menu_) {
    model_->EndRecordingForClose(closing_from_menu_);
    if (!MayDropUnsaved()) {
      closing_from_menu_ = false;
      if (event.CanVeto()) event.Veto();
      return;
    }
  }
  Finish();
  event.Skip();
}

void Frame1::Finish() {
  // The icon goes first: on Windows the event loop does not end while one
  // exists. Destroy() defers the delete, as we may be inside its handler.
  closed_ = true;
  if (taskBarIcon != nullptr) {
    taskBarIcon->RemoveIcon();
    taskBarIcon->Destroy();
    taskBarIcon = nullptr;
  }
  model_->Close(closing_from_menu_);
  Destroy();
}

}  // namespace quillimo
