// One session of the program: the platform and its backend, the guardian,
// the hooks and hotkeys, the runs and the recorder, the scripts list and its
// selection, the options, and the run state. No toolkit inside: the main
// window, a tray, an editor or a windowless run are its listeners, and a
// test drives it with the fake platform and no display.
#ifndef QUILLIMO_SESSION_SESSION_H_
#define QUILLIMO_SESSION_SESSION_H_

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "options/options.h"
#include "platform/clock.h"
#include "platform/guardian.h"
#include "platform/hooks.h"
#include "platform/input.h"
#include "playback/guardian.h"
#include "session/switching_input.h"
#include "state/run_state.h"

namespace quillimo {

class OwnKeyReleases;
struct Recovery;
class Playback;
class Recorder;
enum class StopGesture;

// What a session runs on. The hook facility is made by the session, which
// hands it the dispatcher that brings its events to the GUI thread.
struct SessionPlatform {
  std::unique_ptr<Clock> clock;
  // The session's backend; or none, and make_input("") makes it.
  std::unique_ptr<InputServices> input;
  std::function<std::unique_ptr<HookFacility>(Dispatcher)> make_hooks;
  // Makes the backend of a name the options menu offers (`backends`), or
  // with "" the session's own; throws std::runtime_error with a one-line
  // reason. Unset (and `backends` empty) where there is no choice.
  std::function<std::unique_ptr<InputServices>(const std::string&)> make_input{};
  std::vector<std::string> backends{};
  // A backend given on the command line: in force for this start only; the
  // options keep the menu's choice.
  std::string forced_backend{};
  // The session's own backends, best first: what a kept choice that cannot
  // be had at the start falls back to (none: make_input("")).
  std::vector<std::string> session_backends{};
  // A language chosen on the command line (--lang): kept as the menu's is.
  std::string forced_language{};
  // Told what the runs hold pressed, to let go of it if the program is
  // killed (none where the session lets go of a dead client's presses).
  std::unique_ptr<GuardianLink> guardian{};

  // This platform's own (X11 or Win32). Throws std::runtime_error when it
  // cannot be reached (no X display). Defined with the window.
  static SessionPlatform Native();
};

// Where the options are kept between starts.
struct OptionsStore {
  std::function<Options()> load;
  // Returns "" when saved, else a line that says why not.
  std::function<std::string(const Options&)> save;
};

// What a view hears of the session, on the GUI thread. Every call has a
// default that ignores it: a view listens to what it shows.
class SessionListener {
 public:
  virtual ~SessionListener() = default;
  virtual void OnStatus(const std::string& /*text*/) {}
  virtual void OnRecording(bool /*recording*/) {}
  // A run's hint that the stop key ends it.
  virtual void OnStopHint(bool /*shown*/) {}
  // The scripts (newest first) and the selection (-1: none).
  virtual void OnScripts(const std::vector<std::string>& /*names*/, int /*selection*/) {}
  virtual void OnHotkeys(int /*start_choice*/, int /*stop_choice*/,
                         const std::string& /*start_code*/, const std::string& /*stop_code*/) {}
  // The texts' language (one of kLanguages), told only of a change; a
  // session starts in "zh".
  virtual void OnLanguage(const std::string& /*language*/) {}
  // Why the platform refused a run's input (on Windows: a program running as
  // administrator in front), or a note that goes beside a busy status.
  virtual void OnRefusal(const std::string& /*reason*/) {}
  // A pointing device that is also a keyboard, whose clicks a recording
  // misses in the windows the hooks cannot see into; told once in the
  // session's life for each device.
  virtual void OnPointerNotRecorded(const std::string& /*device*/) {}
  // Something a view may show has changed (the options, the repeat count,
  // the selection).
  virtual void OnChanged() {}
  // Whether a screen point is on a window of this listener's frame (title
  // bar, border, close button): where a click can close it, which a
  // recording leaves out.
  virtual bool IsOnFrame(int /*x*/, int /*y*/) const { return false; }
};

class Session {
 public:
  // Made on the GUI thread. `post` runs a task on the GUI thread later (and
  // drops it once the session's owner is gone); any thread may call it.
  // Lists the scripts, sets the hotkeys live and takes the saved options,
  // telling `first` (a listener there from the start; may be null).
  Session(SessionPlatform platform, OptionsStore store, std::string scripts_folder, Dispatcher post,
          SessionListener* first = nullptr);
  ~Session();  // ends a run and waits for it

  // Listeners come and go on the GUI thread; one is told nothing after its
  // removal.
  void AddListener(SessionListener* listener);
  void RemoveListener(SessionListener* listener);

  void ToggleRecording();
  // A start request (the Start button and the start hotkey).
  void start_playback();
  // The stop key's action.
  void RequestStop() { state_.RequestStop(); }
  // A start or stop key chosen; kept apart from the other keys.
  void ChooseStartKey(int choice);
  void ChooseStopKey(int choice);
  // The code fields edited by hand: the hotkeys follow their texts.
  void SetStartCode(const std::string& text) { start_code_ = text; }
  void SetStopCode(const std::string& text) { stop_code_ = text; }
  // The repeat count (0: without end), and its text while it is typed.
  void SetRepeatCount(int value);
  void SetRepeatText(const std::string& text);
  void SelectScript(int selection);
  void SetOptions(const Options& options);
  // The record key: a place in KEYS, or -1 for none.
  void ChooseRecordKey(int choice);
  // The backends the options menu offers ("" for the session's choice is
  // not among them); empty: no such item.
  const std::vector<std::string>& backends() const { return backends_; }
  // A menu of ours is about to open (a recording leaves its clicks out).
  void MenuOpening();
  // A menu of ours has closed, its choice made: its clicks are left out of
  // a recording in progress.
  void MenuClosed();
  // Recordings that could not be saved and are kept in memory, and why the
  // last save failed.
  size_t unsaved() const;
  std::string unsaved_reason() const;
  // Saves them again.
  void RetrySave();
  // The user agreed to close without them.
  void DropUnsaved();
  // A recording in progress ends and is saved as a close does, without the
  // input that closed it; asked before a close that may yet be refused
  // (when it cannot be saved).
  void EndRecordingForClose(bool from_menu);
  // The session is ending (from the tray's "Exit" when `from_menu`): a
  // recording is saved, the hooks are removed and a run ends at once. What
  // cannot be saved is kept where it still can be (see
  // Recorder::KeepUnsavedAtExit).
  void Close(bool from_menu);

  // The selected script's full path (also printed), or "" when nothing is
  // selected.
  std::string get_script_path() const;
  // Picks the name for a new recording, lists it first and selects it;
  // returns its path. Throws std::runtime_error, saying why, when the
  // scripts folder is not one to save in (ScriptsFolderProblem).
  std::string new_script_path();

  RunState& state() { return state_; }
  // How far the run is, now.
  RunProgress progress() const { return state_.progress(clock_->Now()); }
  const Options& options() const { return options_; }
  // The record key's place in KEYS, or -1 for none.
  int record_choice() const;
  bool recording() const;
  int repeat_count() const { return repeat_.Get(); }

 private:
  // Tells every listener, in the order they came; one removed meanwhile (a
  // view that closes on what it hears) is not told.
  template <typename F>
  void Tell(F&& f) {
    for (SessionListener* listener : std::vector<SessionListener*>(listeners_)) {
      if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) {
        f(*listener);
      }
    }
  }
  bool IsOnFrame(int x, int y) const;
  // A recording that a killed session left in its journal, as a script,
  // listed and selected, and said in the status. Recovered on a thread of
  // its own, so that the window shows at once however big the journal is;
  // ShowRecovery shows what it made.
  void RecoverRecording();
  // Says which pointing devices a recording just begun cannot see.
  void TellPointersNotSeen();
  void ShowRecovery(const Recovery& recovery);
  void LoadScripts();
  // Whether the scripts folder and the selected script, as they are now, may
  // be run; if not, says why (status, stderr).
  bool ScriptsUsable();
  void ShowScripts();
  void ShowHotkeys();
  void Changed();
  bool OnHotkey(const HookEvent& event);
  // Shows a run's status, and a refusal of the input that came before it.
  void ShowRunStatus(const std::string& text);
  // Puts the chosen backend in force unless it is already; on failure keeps
  // the one before, shows "failed: " and the reason, and returns false. At
  // the start a kept choice that fails gives way to the session's own (said
  // in the status), which the runs then use while the choice is tried
  // again at each run's start (`run_start`).
  bool ApplyBackend(bool run_start = false);
  // The session's own backend in place of `failed`, which could not be had
  // for `reason`; false when none of it can be had either.
  bool FallBack(const std::string& failed, const std::string& reason);
  // Saves the options as kept (the menu's backend, not the command line's);
  // the first failure is said too.
  void SaveOptions(const Options& options);
  Options Kept(const Options& options) const;

  std::vector<SessionListener*> listeners_;
  Dispatcher post_;
  OptionsStore store_;
  std::string scripts_folder_;
  const std::thread::id gui_thread_ = std::this_thread::get_id();
  RunState state_;
  RepeatCount repeat_;
  Options options_;
  std::vector<std::string> scripts_;
  int selection_ = -1;
  // Why the scripts folder is not used (not a folder, or not the user's
  // own), or "".
  std::string scripts_problem_;
  bool save_failure_shown_ = false;
  int start_choice_;
  int stop_choice_;
  std::string start_code_;
  std::string stop_code_;
  bool closed_ = false;
  std::thread recovery_;  // joined before anything goes
  std::unique_ptr<Clock> clock_;
  SwitchingInput input_;
  std::unique_ptr<GuardianLink> guardian_;
  std::unique_ptr<GuardedInput> guarded_;  // input_ told to guardian_, for the runs
  // What the runs inject through: their key releases, for the hotkeys.
  std::unique_ptr<OwnKeyReleases> own_keys_;
  std::function<std::unique_ptr<InputServices>(const std::string&)> make_input_;
  std::vector<std::string> backends_;
  std::vector<std::string> session_backends_;
  std::string backend_in_force_;  // meaningful while input_ has a backend
  // The menu's choice, kept between starts; options_.backend is the one
  // wanted now (the command line's for this start, until the menu's).
  std::string kept_backend_;
  // The kept choice that could not be had at the start, while the session's
  // own is in force in its place; or "".
  std::string fallen_back_from_;
  std::string command_line_backend_;   // this start's, until the menu chooses
  bool starting_ = true;               // the constructor's
  std::string shown_language_ = "zh";  // what the listeners show
  std::string backend_failure_;        // the status that says why it could not be had
  std::unique_ptr<HookFacility> hooks_;
  // The pointers already told of (OnPointerNotRecorded).
  std::set<std::string> told_pointers_;
  std::unique_ptr<HookSet> hm_;   // recording
  std::unique_ptr<HookSet> hm2_;  // hotkeys
  std::unique_ptr<Playback> playback_;
  std::unique_ptr<Recorder> recorder_;
};

}  // namespace quillimo

#endif  // QUILLIMO_SESSION_SESSION_H_
