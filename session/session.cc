#include "session/session.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "playback/player.h"
#include "playback/run.h"
#include "recording/recorder.h"
#include "script/library.h"
#include "script/utf8.h"
#include "script/utf8_path.h"
#include "session/hotkeys.h"
#include "session/own_keys.h"

namespace quillimo {

Session::Session(SessionPlatform platform, OptionsStore store, std::string scripts_folder,
                 Dispatcher post, SessionListener* first)
    : post_(std::move(post)),
      store_(std::move(store)),
      scripts_folder_(std::move(scripts_folder)),
      start_choice_(kDefaultStartChoice),
      stop_choice_(kDefaultStopChoice),
      start_code_(std::to_string(kFirstHotkeyCode + kDefaultStartChoice)),
      stop_code_(std::to_string(kFirstHotkeyCode + kDefaultStopChoice)) {
  if (first) listeners_.push_back(first);
  state_.set_listener([this](const std::string& text) {
    if (std::this_thread::get_id() == gui_thread_) {
      Tell([&](SessionListener& l) { l.OnStatus(text); });
      // Each action recorded: the owner may find such a device after the
      // recording's start (one plugged in, or owning slower than its wait
      // on a loaded machine).
      if (recording()) TellPointersNotSeen();
    } else {
      // From a run's worker: the run's input is done by its status.
      post_([this] { ShowRunStatus(state_.Get()); });
    }
  });

  // The platform: injection for runs and the cursor for recordings, the
  // hooks for the hotkeys and the recorder. Events come to the GUI thread
  // through the owner's event loop (`post`).
  clock_ = std::move(platform.clock);
  input_.Replace(std::move(platform.input));
  make_input_ = std::move(platform.make_input);
  backends_ = std::move(platform.backends);
  session_backends_ = std::move(platform.session_backends);
  hooks_ = platform.make_hooks(post_);
  // Hooks that miss some input say so once (a Wayland session whose devices
  // this user may not read).
  if (const std::string notice = hooks_->Notice(); !notice.empty()) {
    std::cerr << notice << std::endl;
    state_.Set(notice);
  }
  hm_ = hooks_->NewHookSet();
  hm2_ = hooks_->NewHookSet();
  guardian_ = std::move(platform.guardian);
  if (guardian_) {
    guarded_ = std::make_unique<GuardedInput>(
        input_, [this](std::string_view line) { guardian_->Tell(line); });
  }
  own_keys_ = std::make_unique<OwnKeyReleases>(
      guarded_ ? static_cast<InputServices&>(*guarded_) : input_,
      [] { return TimePoint(std::chrono::steady_clock::now().time_since_epoch()); });
  InputServices& run_input = *own_keys_;
  playback_ = std::make_unique<Playback>(
      RunHost{state_, repeat_, run_input, *clock_,
              [this](bool shown) {
                post_([this, shown] { Tell([&](SessionListener& l) { l.OnStopHint(shown); }); });
              },
              ScriptFileCheck::kUsersOwn,
              // Not started with the window, whose start it would slow: the
              // first run starts it and waits until it is ready (a few ms).
              [this] {
                if (guardian_) guardian_->AwaitReady();
              }});
  recorder_ = std::make_unique<Recorder>(
      state_, *hooks_, *hm_, *hm2_, input_,
      RecorderView{[this](bool recording) {
                     Tell([&](SessionListener& l) { l.OnRecording(recording); });
                     // Hooked by now: the devices it could not take are known.
                     if (recording) TellPointersNotSeen();
                     Changed();
                   },
                   [this] {
                     selection_ = -1;
                     ShowScripts();
                   },
                   [this] { return new_script_path(); }, [this] { LoadScripts(); }, post_,
                   [this](int x, int y) { return IsOnFrame(x, y); },
                   [this] {
                     return std::make_unique<Journal>(
                         PathToUtf8(Utf8ToPath(scripts_folder_) / kJournalName),
                         std::time(nullptr));
                   }});

  LoadScripts();
  // A journal in a folder that is not the user's own may be another user's.
  if (scripts_problem_.empty()) RecoverRecording();
  ShowHotkeys();
  hm2_->set_key_callback([this](const HookEvent& e) { return OnHotkey(e); });
  hm2_->HookKeyboard();

  Options saved = store_.load ? store_.load() : Options{};
  // The start and stop keys are not kept: a saved record key that is one of
  // them now moves on, as a choice would.
  if (saved.record_key != 0) {
    saved.record_key = kFirstHotkeyCode +
                       KeepApart(saved.record_key - kFirstHotkeyCode, start_choice_, stop_choice_);
  }
  const Options loaded = saved;
  kept_backend_ = saved.backend;
  // The command line's backend is this start's, not a choice to keep.
  command_line_backend_ = platform.forced_backend;
  if (!command_line_backend_.empty()) saved.backend = command_line_backend_;
  options_.backend = saved.backend;
  if (!platform.forced_language.empty()) saved.language = platform.forced_language;
  SetOptions(saved);
  starting_ = false;
  // SetOptions saves what differs from the defaults; a forced choice back
  // to a default must replace the stored one too.
  if (Kept(saved) != loaded && Kept(saved) == Options{}) SaveOptions(saved);
}

void Session::AddListener(SessionListener* listener) {
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
    listeners_.push_back(listener);
  }
}

void Session::RemoveListener(SessionListener* listener) { std::erase(listeners_, listener); }

void Session::Changed() {
  Tell([](SessionListener& l) { l.OnChanged(); });
}

bool Session::IsOnFrame(int x, int y) const {
  return std::any_of(listeners_.begin(), listeners_.end(),
                     [&](const SessionListener* l) { return l->IsOnFrame(x, y); });
}

Options Session::Kept(const Options& options) const {
  Options kept = options;
  kept.backend = kept_backend_;
  return kept;
}

void Session::ShowRunStatus(const std::string& text) {
  Tell([&](SessionListener& l) { l.OnStatus(text); });
  // A run's status follows its input: a refusal of it is known by then.
  if (const std::string refusal = input_.TakeRefusal(); !refusal.empty()) {
    Tell([&](SessionListener& l) { l.OnRefusal(refusal); });
  }
}

Session::~Session() {
  if (recovery_.joinable()) recovery_.join();
  state_.set_listener(nullptr);
  if (playback_) playback_->Shutdown();
}

void Session::TellPointersNotSeen() {
  for (const std::string& name : hooks_->PointersNotSeen()) {
    if (!told_pointers_.insert(name).second) continue;
    std::cerr << "\"" << name << "\" is a keyboard too: its clicks in Wayland windows are not "
              << "recorded" << std::endl;
    Tell([&](SessionListener& l) { l.OnPointerNotRecorded(name); });
  }
}

bool Session::recording() const { return recorder_ && recorder_->recording(); }

int Session::record_choice() const {
  return options_.record_key == 0 ? -1 : options_.record_key - kFirstHotkeyCode;
}

void Session::SetOptions(const Options& options) {
  const Options kept_before = Kept(options_);
  // Another backend than the one wanted is the menu's choice: kept, in
  // place of the command line's.
  if (options.backend != options_.backend) {
    kept_backend_ = options.backend;
    command_line_backend_.clear();
    fallen_back_from_.clear();
  }
  const bool changed = starting_ ? Kept(options) != Options{} : Kept(options) != kept_before;
  options_ = options;
  recorder_->set_options({.moves = options.record_moves,
                          .all_buttons = options.all_buttons,
                          .record_key = options.record_key,
                          .physical = options.physical});
  if (changed) SaveOptions(options_);
  if (options_.language != shown_language_) {
    shown_language_ = options_.language;
    Tell([&](SessionListener& l) { l.OnLanguage(shown_language_); });
  }
  // Not under a run: it goes on with the backend it started with, and the
  // next run starts with the new one.
  if (!state_.IsBusy()) ApplyBackend();
  Changed();
}

void Session::SaveOptions(const Options& options) {
  if (!store_.save) return;
  const std::string failure = store_.save(Kept(options));
  if (failure.empty() || save_failure_shown_) return;
  // Once: each change would fail the same way until the folder is mended.
  save_failure_shown_ = true;
  // A run's or a recording's status is its state: the note goes beside it.
  if (state_.IsBusy()) {
    Tell([&](SessionListener& l) { l.OnRefusal(failure); });
  } else {
    state_.Set(failure);
  }
}

bool Session::ApplyBackend(bool run_start) {
  if (!make_input_) return true;
  const std::string& wanted = options_.backend;
  auto clear_failure = [this] {
    // The reason it failed is gone; another status stays.
    if (!backend_failure_.empty() && state_.Get() == backend_failure_) state_.Set(kStatusReady);
    backend_failure_.clear();
  };
  if (input_.has_backend() && backend_in_force_ == wanted) {
    clear_failure();
    return true;
  }
  const bool fallen_back =
      input_.has_backend() && !fallen_back_from_.empty() && fallen_back_from_ == wanted;
  // What the status said at the start stands until a run tries again.
  if (fallen_back && !run_start) return true;
  const std::string name = wanted.empty() ? "the session's backend" : wanted;
  try {
    input_.Replace(make_input_(wanted));
    backend_in_force_ = wanted;
    fallen_back_from_.clear();
    clear_failure();
    return true;
  } catch (const std::exception& e) {
    if (fallen_back) {
      std::cerr << "cannot replay through " << name << ": " << e.what() << "; using "
                << backend_in_force_ << std::endl;
      return true;
    }
    // Kept from another start, the choice may not fit this session (uinput
    // without the access, wlroots in an X11 session): the session's own
    // stands in, and the status says so.
    if (starting_ && command_line_backend_.empty() && !wanted.empty() &&
        FallBack(wanted, e.what())) {
      return true;
    }
    // The choice stays (the user may yet grant the access it needs); each
    // start tries it again.
    std::cerr << "cannot replay through " << name << ": " << e.what() << std::endl;
    backend_failure_ = std::string("failed: ") + e.what();
    state_.Set(backend_failure_);
    return false;
  }
}

bool Session::FallBack(const std::string& failed, const std::string& reason) {
  std::vector<std::string> names = session_backends_;
  if (names.empty()) names.push_back("");
  // The backend's name is already in the status's own words.
  std::string why = reason;
  if (const std::string named = "--backend " + failed + ": "; why.starts_with(named)) {
    why.erase(0, named.size());
  }
  for (const std::string& name : names) {
    if (name == failed) continue;
    try {
      input_.Replace(make_input_(name));
    } catch (const std::exception& e) {
      std::cerr << "cannot replay through " << (name.empty() ? "the session's backend" : name)
                << " either: " << e.what() << std::endl;
      continue;
    }
    backend_in_force_ = name;
    fallen_back_from_ = failed;
    backend_failure_ = failed + " failed, using " +
                       (name.empty() ? std::string("the session's backend") : name) + ": " + why;
    std::cerr << backend_failure_ << std::endl;
    state_.Set(backend_failure_);
    return true;
  }
  return false;
}

void Session::ChooseRecordKey(int choice) {
  Options next = options_;
  const int kept = KeepApart(choice, start_choice_, stop_choice_);
  next.record_key = kept < 0 ? 0 : kFirstHotkeyCode + kept;
  SetOptions(next);
}

void Session::LoadScripts() {
  scripts_.clear();
  // Another user may have made it (a shared working directory): nothing in
  // it is listed then, so nothing of theirs is selected and run.
  scripts_problem_ = ScriptsFolderProblem(Utf8ToPath(scripts_folder_));
  if (!scripts_problem_.empty()) {
    std::cerr << scripts_problem_ << std::endl;
    if (!state_.IsBusy()) state_.Set(scripts_problem_);
  } else {
    try {
      scripts_ = LoadScriptNames(Utf8ToPath(scripts_folder_));
    } catch (const std::exception& e) {
      std::cerr << "scripts folder: " << e.what() << std::endl;
      scripts_.clear();
    }
  }
  selection_ = scripts_.empty() ? -1 : 0;
  ShowScripts();
}

bool Session::ScriptsUsable() {
  // Checked at each start: the folder or the file may have changed since
  // they were listed.
  const std::filesystem::path folder = Utf8ToPath(scripts_folder_);
  std::string problem = ScriptsFolderProblem(folder);
  if (problem.empty() && selection_ >= 0 && selection_ < static_cast<int>(scripts_.size())) {
    problem = ScriptFileProblem(folder / Utf8ToPath(scripts_[selection_]));
  }
  if (problem.empty()) return true;
  std::cerr << problem << std::endl;
  state_.Set(problem);
  return false;
}

void Session::RecoverRecording() {
  std::error_code ec;
  if (!std::filesystem::exists(
          std::filesystem::symlink_status(Utf8ToPath(scripts_folder_) / kJournalName, ec))) {
    return;
  }
  recovery_ = std::thread([this, folder = scripts_folder_, listed = scripts_] {
    Recovery recovery;
    try {
      recovery = RecoverJournal(folder, listed);
    } catch (const std::exception& e) {
      recovery.problem = e.what();
    }
    post_([this, recovery = std::move(recovery)] { ShowRecovery(recovery); });
  });
}

void Session::ShowRecovery(const Recovery& recovery) {
  if (!recovery.problem.empty()) std::cerr << recovery.problem << std::endl;
  if (!recovery.name.empty()) std::cout << "recovered " << recovery.name << std::endl;
  // A recording or a run begun meanwhile keeps its list and status; the
  // script is listed with the next change of the list.
  if (recording() || state_.IsBusy()) return;
  if (recovery.name.empty()) {
    if (!recovery.problem.empty()) state_.Set(recovery.problem);
    return;
  }
  LoadScripts();
  for (size_t i = 0; i < scripts_.size(); ++i) {
    if (scripts_[i] == recovery.name) selection_ = static_cast<int>(i);
  }
  ShowScripts();
  state_.Set("recovered " + recovery.name +
             (recovery.problem.empty() ? "" : "; " + recovery.problem));
}

void Session::ShowScripts() {
  Tell([&](SessionListener& l) { l.OnScripts(scripts_, selection_); });
  Changed();
}

void Session::ShowHotkeys() {
  Tell([&](SessionListener& l) {
    l.OnHotkeys(start_choice_, stop_choice_, start_code_, stop_code_);
  });
  Changed();
}

void Session::SelectScript(int selection) {
  selection_ = selection >= 0 && selection < static_cast<int>(scripts_.size()) ? selection : -1;
  Changed();
}

std::string Session::get_script_path() const {
  if (selection_ < 0 || selection_ >= static_cast<int>(scripts_.size())) return "";
  std::error_code ec;
  const std::string path =
      PathToUtf8(std::filesystem::current_path(ec) / Utf8ToPath(scripts_folder_) /
                 Utf8ToPath(scripts_[selection_]));
  // A name may hold anything, an escape sequence or a line break too: the
  // terminal gets it escaped, the caller the path as it is.
  std::cout << PrintableText(path) << std::endl;
  return path;
}

std::string Session::new_script_path() {
  // Not into a folder that is not the user's own: another user could take
  // the recording from there. It goes where a failed save goes.
  if (const std::string problem = ScriptsFolderProblem(Utf8ToPath(scripts_folder_));
      !problem.empty()) {
    throw std::runtime_error(problem);
  }
  const std::time_t now = std::time(nullptr);
  const std::string name =
      NewScriptName(*std::localtime(&now), scripts_, [this](const std::string& candidate) {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(
            Utf8ToPath(scripts_folder_) / Utf8ToPath(candidate), ec));
      });
  scripts_.insert(scripts_.begin(), name);
  selection_ = 0;
  ShowScripts();
  return get_script_path();
}

bool Session::OnHotkey(const HookEvent& event) {
  if (event.message_name != kKeyUp) return true;
  // A release a run of ours sent starts nothing (a script ending with the
  // start key would start itself again); it still stops its own run. Each
  // injected release is matched, whatever its key, to keep the counts in step.
  const bool ours = (event.injected || event.may_be_injected) && own_keys_->Take(event.key_code);
  if (options_.record_key != 0 && event.key_code == options_.record_key) {
    if (ours) return true;
    // Started after this callback: the hooks it installs must not see the
    // release that started it.
    post_([this] {
      if (!recorder_->recording()) recorder_->OnBtrecordButton();
    });
    return true;
  }
  switch (HotkeyActionFor(event.key_code, start_code_, stop_code_)) {
    case HotkeyAction::kStart:
      if (!ours) start_playback();
      break;
    case HotkeyAction::kStop:
      state_.RequestStop();
      break;
    case HotkeyAction::kNone:
      break;
  }
  return true;
}

void Session::start_playback() {
  if (!state_.IsBusy() && recorder_->unsaved() > 0) {
    // A start is a chance to save what is kept in memory; the run still
    // plays what was selected.
    const std::string selected = selection_ >= 0 ? scripts_[selection_] : "";
    recorder_->RetrySave();
    selection_ = -1;
    for (size_t i = 0; i < scripts_.size() && !selected.empty(); ++i) {
      if (scripts_[i] == selected) selection_ = static_cast<int>(i);
    }
    ShowScripts();
  }
  if (!state_.IsBusy() && !ApplyBackend(true)) return;
  if (!state_.IsBusy() && !ScriptsUsable()) return;
  playback_->start_playback(
      [this] { return get_script_path(); },
      PhysicalPlaySettings(
          options_.physical,
          {{.all_buttons = options_.all_buttons, .physical = false}, options_.speed}));
}

void Session::ToggleRecording() { recorder_->OnBtrecordButton(); }

void Session::ChooseStartKey(int choice) {
  start_choice_ = KeepApart(choice, stop_choice_, record_choice());
  start_code_ = std::to_string(start_choice_ + kFirstHotkeyCode);
  ShowHotkeys();
}

void Session::ChooseStopKey(int choice) {
  stop_choice_ = KeepApart(choice, start_choice_, record_choice());
  stop_code_ = std::to_string(stop_choice_ + kFirstHotkeyCode);
  ShowHotkeys();
}

void Session::SetRepeatCount(int value) {
  repeat_.Set(value);
  Changed();
}

void Session::SetRepeatText(const std::string& text) {
  // Typing: follow the text as it stands.
  if (auto count = TypedRepeatCount(text)) SetRepeatCount(*count);
}

void Session::MenuOpening() { recorder_->MenuOpening(); }

void Session::MenuClosed() { recorder_->MenuClosed(); }

size_t Session::unsaved() const { return recorder_->unsaved(); }

std::string Session::unsaved_reason() const { return recorder_->unsaved_reason(); }

void Session::RetrySave() { recorder_->RetrySave(); }

void Session::DropUnsaved() { recorder_->DropUnsaved(); }

void Session::EndRecordingForClose(bool from_menu) {
  if (closed_) return;
  // Closing in the middle of a recording keeps it, as a stop would, without
  // the input that closed the window.
  recorder_->StopAndSave(from_menu ? StopGesture::kMenu : StopGesture::kWindowClose);
}

void Session::Close(bool from_menu) {
  if (closed_) return;
  EndRecordingForClose(from_menu);
  closed_ = true;
  hm_->UnhookMouse();
  hm_->UnhookKeyboard();
  hm2_->UnhookKeyboard();
  // A run ends at once: its wait is woken, and no entry is replayed after it.
  playback_->Shutdown();
  recorder_->KeepUnsavedAtExit();
}

}  // namespace quillimo
