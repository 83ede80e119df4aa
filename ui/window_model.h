// The main window's logic without its toolkit: the status text, the repeat
// count, the script list and its selection, the hotkey choices and code
// fields, the options, the playback run and the recorder. The window shows
// what this holds and hands it the controls' events; a test does the same
// with the fake platform and no display.
#ifndef QUILLIMO_UI_WINDOW_MODEL_H_
#define QUILLIMO_UI_WINDOW_MODEL_H_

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
#include "state/status_text.h"
#include "ui/switching_input.h"

namespace quillimo {

class OwnKeyReleases;
struct Recovery;
class Playback;
class Recorder;
enum class StopGesture;

// What the window runs on. The hook facility is made by the model, which
// hands it the dispatcher that brings its events to the GUI thread.
struct FramePlatform {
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
  // Told what the runs hold pressed, to let go of it if the window is
  // killed (none where the session lets go of a dead client's presses).
  std::unique_ptr<GuardianLink> guardian{};

  // This platform's own (X11 or Win32). Throws std::runtime_error when it
  // cannot be reached (no X display). Defined with the window.
  static FramePlatform Native();
};

// Where the options are kept between starts.
struct OptionsStore {
  std::function<Options()> load;
  // Returns "" when saved, else a line that says why not.
  std::function<std::string(const Options&)> save;
};

// What the model does to the controls. Called on the GUI thread, except
// Post, which any thread may call.
class WindowView {
 public:
  virtual ~WindowView() = default;
  virtual void ShowStatus(const std::string& text) = 0;  // `tnumrd`
  virtual void ShowRecording(bool recording) = 0;        // `btrecord`'s label
  virtual void ShowStopHint(bool shown) = 0;             // `tstop`
  // `choice_script`: its items (newest first) and its selection (-1: none).
  virtual void ShowScripts(const std::vector<std::string>& names, int selection) = 0;
  // `choice_start`, `choice_stop` and their code fields.
  virtual void ShowHotkeys(int start_choice, int stop_choice, const std::string& start_code,
                           const std::string& stop_code) = 0;
  // The controls' texts in `language` (one of kLanguages). The view starts
  // in "zh", and is told only of a change.
  virtual void ShowLanguage(const std::string& /*language*/) {}
  // Why the platform refused a run's input (on Windows: a program running as
  // administrator in front), shown with the status until it changes.
  virtual void ShowRefusal(const std::string& /*reason*/) {}
  // A pointing device that is also a keyboard, whose clicks a recording
  // misses in the windows the hooks cannot see into; told while a
  // recording runs, once in the window's life for each device.
  virtual void ShowPointerNotRecorded(const std::string& /*device*/) {}
  // Something the user can see has changed (the window's report follows).
  virtual void Changed() = 0;
  // Runs `task` on the GUI thread later, unless the window is gone by then.
  virtual void Post(std::function<void()> task) = 0;
  // Whether a screen point is on the window's frame (title bar, border,
  // close button) rather than in it: where a click can close the window.
  virtual bool IsOnFrame(int /*x*/, int /*y*/) const { return false; }
};

class WindowModel {
 public:
  // Made on the GUI thread, once the view can show things: lists the
  // scripts, sets the hotkeys live and takes the saved options.
  WindowModel(WindowView& view, FramePlatform platform, OptionsStore store,
              std::string scripts_folder);
  ~WindowModel();  // ends a run and waits for it

  // The controls' events.
  void OnRecordButton();
  void OnRunButton() { start_playback(); }
  // A start or stop key chosen; kept apart from the other keys.
  void OnStartChoice(int choice);
  void OnStopChoice(int choice);
  // The code fields edited by hand: the hotkeys follow their texts.
  void OnStartCodeText(const std::string& text) { start_code_ = text; }
  void OnStopCodeText(const std::string& text) { stop_code_ = text; }
  // `stimes`: its arrows, and its text while it is typed.
  void OnRepeatCount(int value);
  void OnRepeatText(const std::string& text);
  void OnScriptChoice(int selection);
  void SetOptions(const Options& options);
  // The options menu's record key: a place in KEYS, or -1 for none.
  void ChooseRecordKey(int choice);
  // The backends the options menu offers ("" for the session's choice is
  // not among them); empty: no such item.
  const std::vector<std::string>& backends() const { return backends_; }
  // A menu of ours is about to open (a recording leaves its clicks out).
  void MenuOpening();
  // The options menu has closed, its choice made: its clicks are left out of
  // a recording in progress.
  void MenuClosed();
  // Recordings that could not be saved and are kept in memory, and why the
  // last save failed.
  size_t unsaved() const;
  std::string unsaved_reason() const;
  // The status label's menu: saves them again.
  void RetrySave();
  // The user agreed to close without them.
  void DropUnsaved();
  // A recording in progress ends and is saved as the window's close does,
  // without the input that closed it; asked before a close that may yet be
  // refused (when it cannot be saved).
  void EndRecordingForClose(bool from_menu);
  // The window is closing (from the tray's "Exit" when `from_menu`): a
  // recording is saved, the hooks are removed and a run ends at once. What
  // cannot be saved is kept where it still can be (see
  // Recorder::KeepUnsavedAtExit).
  void Close(bool from_menu);

  // A start request (the Start button and the start hotkey).
  void start_playback();
  // The selected script's full path (also printed), or "" when nothing is
  // selected.
  std::string get_script_path() const;
  // Picks the name for a new recording, lists it first and selects it;
  // returns its path. Throws std::runtime_error, saying why, when the
  // scripts folder is not one to save in (scripts_folder_problem).
  std::string new_script_path();

  StatusText& status() { return status_; }
  const Options& options() const { return options_; }
  // The record key's place in KEYS, or -1 for none.
  int record_choice() const;
  bool recording() const;
  int repeat_count() const { return repeat_.Get(); }

 private:
  // A recording that a killed window left in its journal, as a script,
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
  // the first failure is said in the window too.
  void SaveOptions(const Options& options);
  Options Kept(const Options& options) const;

  WindowView& view_;
  OptionsStore store_;
  std::string scripts_folder_;
  const std::thread::id gui_thread_ = std::this_thread::get_id();
  StatusText status_;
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
  std::string shown_language_ = "zh";  // what the view shows
  std::string backend_failure_;        // the status that says why it could not be had
  std::unique_ptr<HookFacility> hooks_;
  // The pointers already told of (ShowPointerNotRecorded).
  std::set<std::string> told_pointers_;
  std::unique_ptr<HookSet> hm_;   // recording
  std::unique_ptr<HookSet> hm2_;  // hotkeys
  std::unique_ptr<Playback> playback_;
  std::unique_ptr<Recorder> recorder_;
};

}  // namespace quillimo

#endif  // QUILLIMO_UI_WINDOW_MODEL_H_
