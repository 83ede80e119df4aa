// The recorder: global mouse-button and key events in, a saved script out.
#ifndef QUILLIMO_RECORDING_RECORDER_H_
#define QUILLIMO_RECORDING_RECORDER_H_

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/hooks.h"
#include "platform/input.h"
#include "recording/gesture.h"
#include "recording/journal.h"
#include "script/script.h"
#include "state/run_state.h"

namespace quillimo {

// What the recorder does to the window.
struct RecorderView {
  // A recording started (true) or ended (false): `btrecord` says so.
  std::function<void(bool)> show_recording;
  std::function<void()> clear_selection;  // `choice_script`
  // Chooses the new file's name, lists and selects it, returns its path.
  std::function<std::string()> new_script_path;
  // Lists what the scripts folder holds (after a failed save, whose name
  // new_script_path had listed already).
  std::function<void()> reload_scripts;
  // Runs a task on the GUI thread later (the stop that the record key asks
  // for, out of the hook callback); at once when not set.
  std::function<void(std::function<void()>)> post;
  // Whether a screen point is on the window's frame, where a click can
  // close it (the title bar's close button); no frame when not set.
  FrameTest on_frame;
  // A new journal for a recording begun now (none when not set); a throw
  // leaves the recording without one.
  std::function<std::unique_ptr<Journal>()> open_journal;
};

// What a recording holds beyond the buttons and keys.
struct RecordOptions {
  // The cursor's path as "mouse move" entries, thinned to one every
  // kMoveSampleMs at most, and only where the cursor has moved.
  bool moves = false;
  // Wheel entries carry their amount as data element 2.
  bool all_buttons = false;
  // A virtual-key code whose release stops the recording (0: none); its own
  // entries are left out.
  int record_key = 0;
  // Each key entry carries the key's physical identity (its scan code, as
  // data element 2), and the mouse's own motion is kept as "ER" entries,
  // summed over kMoveSampleMs at most.
  bool physical = false;
};

// A 1000 Hz mouse sends a move a millisecond; one in ten keeps the path
// smooth on replay at a tenth of the size.
inline constexpr uint32_t kMoveSampleMs = 10;

// How a recording came to its end, which tells what the ending gesture was.
enum class StopGesture {
  kActivation,   // the record button, clicked or pressed with Space or Enter
  kWindowClose,  // the window closed: Alt+F4, the title bar, the window manager
  kMenu,         // "Exit" chosen in a menu of ours (the tray's)
  kRecordKey,    // the record hotkey released
};

// A close that comes this long after the last input was not caused by it (a
// pager or a script closed the window): nothing is left out then.
inline constexpr uint32_t kCloseGestureRecentMs = 2000;

// Everything runs on the GUI thread.
class Recorder {
 public:
  // `hm` is the recording hook set, `hm2` the hotkeys' (off while
  // recording). `cursor` gives the position of mouse entries.
  Recorder(RunState& status, HookFacility& hooks, HookSet& hm, HookSet& hm2, InputServices& cursor,
           RecorderView view);

  // A click on `btrecord`: starts a recording, or stops and saves it.
  // Catches every failure ("record errors"); a failed stop still ends the
  // recording, keeps the entries in a fallback file and leaves the window
  // ready for more.
  void OnBtrecordButton();
  // Stops and saves a recording in progress that `how` ended, leaving out
  // that gesture's input (as OnBtrecordButton does for its own).
  void StopAndSave(StopGesture how);
  // A menu of ours is opening: the input that opened it is where a gesture
  // that ends in one of its items begins.
  void MenuOpening();
  // A menu of ours that holds the window's own choices (not an end of the
  // recording) has closed: the input from the one that opened it on, the
  // clicks and keys in the menu, is left out of the recording.
  void MenuClosed();
  // Taken at the next start. A recording in progress takes at once what it
  // can change on its way (moves, wheel amounts, the record key); physical
  // keys and relative motion stay as they were when it began.
  void set_options(const RecordOptions& options);

  // Finished recordings that could not be saved (a full disk), oldest first:
  // kept in memory until a save succeeds; none is ever dropped silently.
  size_t unsaved() const { return unsaved_.size(); }
  // Why the last save of one of them failed.
  std::string unsaved_reason() const;
  // Saves them now (the status label's menu): unless the window is busy,
  // each in turn under a new name, listed and selected; the status says
  // "finished", or what is still kept and why.
  void RetrySave();
  // The user chose to close without them: they and their journals go.
  void DropUnsaved();
  // The window ends and nobody can be asked (a signal, the session's end):
  // each is saved where it still can be -- the scripts folder, the fallback
  // folder, its journal for the next start -- and whatever is kept nowhere
  // is written to standard error. Says on standard error where each went.
  void KeepUnsavedAtExit();

  bool recording() const { return hm_.mouse_hooked() && hm_.keyboard_hooked(); }
  // The recording buffer `record`: emptied at start, otherwise kept.
  // A deque: an hour of recorded movement grows it without the pause a
  // vector's move to a bigger block would make on the GUI thread.
  const std::deque<ScriptEntry>& record() const { return record_; }
  // Where the last failed stop kept the entries ("" if nowhere).
  const std::string& fallback_path() const { return fallback_path_; }
  // Where fallback files go; the system's temporary folder by default.
  void set_fallback_folder(std::string folder) { fallback_folder_ = std::move(folder); }

 private:
  bool OnMouseEvent(const HookEvent& event);
  bool OnKeyEvent(const HookEvent& event);
  void Append(ScriptEntry entry, uint32_t time_ms);
  // Makes the pending relative motion an entry, if there is any.
  void FlushRelative();
  void Start();
  void Stop(StopGesture how);
  // Where the ending gesture begins in `record_`; `now` is the hook time.
  size_t GestureStart(StopGesture how, uint32_t now) const;
  void RemoveGesture(StopGesture how, uint32_t now);
  // Saves `text` under a new name in the scripts folder; throws as
  // SaveNewFile does.
  void SaveToScripts(const std::string& text);
  // Saves `text` in the fallback folder; returns its path, "" on failure.
  std::string SaveToFallback(const std::string& text);
  // Tries to save each unsaved recording; says whether none is left.
  bool SaveUnsaved();
  void KeepAfterFailure(const std::string& reason);
  // What the journal lags behind, said after the count while recording.
  std::string JournalNote() const;

  struct Unsaved {
    std::string text;  // the script, as it is to be saved
    size_t entries = 0;
    std::unique_ptr<Journal> journal;  // kept on disk (and locked) meanwhile
    std::string reason;                // why its last save failed
  };

  RunState& status_;
  HookFacility& hooks_;
  HookSet& hm_;
  HookSet& hm2_;
  InputServices& cursor_;
  RecorderView view_;
  std::deque<ScriptEntry> record_;
  std::optional<uint32_t> ttt_;  // hook time of the last recorded entry
  uint32_t last_entry_ms_ = 0;   // the same, kept through the stop
  std::optional<size_t> menu_mark_;
  RecordOptions next_options_;
  RecordOptions options_;                 // of the recording in progress
  std::optional<uint32_t> last_move_ms_;  // hook time of the last move looked at
  // Relative motion not yet in an entry, up to the hook time of its last
  // event, and the hook time of the last "ER" entry.
  int pending_dx_ = 0;
  int pending_dy_ = 0;
  uint32_t pending_relative_ms_ = 0;
  std::optional<uint32_t> last_relative_ms_;
  std::optional<Point> last_point_;  // where the last mouse entry was
  // The record key's press and release in `record_`: [first, end).
  std::optional<std::pair<size_t, size_t>> record_key_gesture_;
  std::string fallback_folder_;
  std::string fallback_path_;
  std::unique_ptr<Journal> journal_;  // of the recording in progress
  // The delay of entries left out after a menu, added to the next entry:
  // the pause is the user's.
  int64_t carried_delay_ = 0;
  std::vector<Unsaved> unsaved_;
  std::string target_folder_;  // where the last save went, for the status
};

// The status after a failed save: "failed", and where the recording was
// kept when it was.
std::string FailedSaveStatus(const std::string& fallback_path);
// The status while `count` recordings are kept in memory only: why the save
// failed and where they will be saved. Never busy nor a stop, whatever the
// reason and folder hold.
std::string UnsavedStatus(size_t count, const std::string& reason, const std::string& folder);

}  // namespace quillimo

#endif  // QUILLIMO_RECORDING_RECORDER_H_
