// The recorder: global mouse-button and key events in, a saved script out.
#ifndef QUILLIMO_RECORDING_RECORDER_H_
#define QUILLIMO_RECORDING_RECORDER_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/hooks.h"
#include "platform/input.h"
#include "script/script.h"
#include "ui/status_text.h"

namespace quillimo {

inline constexpr const char kRecordLabel[] = "录制";
inline constexpr const char kStopRecordLabel[] = "结束";

// What the recorder does to the window.
struct RecorderView {
  std::function<void(const std::string&)> set_record_label;  // `btrecord`
  std::function<void()> clear_selection;                      // `choice_script`
  // Chooses the new file's name, lists and selects it, returns its path.
  std::function<std::string()> new_script_path;
};

// Everything runs on the GUI thread.
class Recorder {
 public:
  // `hm` is the recording hook set, `hm2` the hotkeys' (off while
  // recording). `cursor` gives the position of mouse entries.
  Recorder(StatusText& status, HookFacility& hooks, HookSet& hm, HookSet& hm2,
           InputServices& cursor, RecorderView view);

  // A click on `btrecord`: starts a recording, or stops and saves it.
  // Catches every failure ("record errors"); a failed stop still ends the
  // recording, keeps the entries in a fallback file and leaves the window
  // ready for more.
  void OnBtrecordButton();

  bool recording() const { return hm_.mouse_hooked() && hm_.keyboard_hooked(); }
  // The recording buffer `record`: emptied at start, otherwise kept.
  const std::vector<ScriptEntry>& record() const { return record_; }
  // Where the last failed stop kept the entries ("" if nowhere).
  const std::string& fallback_path() const { return fallback_path_; }
  // Where fallback files go; the system's temporary folder by default.
  void set_fallback_folder(std::string folder) { fallback_folder_ = std::move(folder); }

 private:
  bool OnMouseEvent(const HookEvent& event);
  bool OnKeyEvent(const HookEvent& event);
  void Append(ScriptEntry entry, uint32_t time_ms);
  void Start();
  void Stop();
  void KeepAfterFailure();

  StatusText& status_;
  HookFacility& hooks_;
  HookSet& hm_;
  HookSet& hm2_;
  InputServices& cursor_;
  RecorderView view_;
  std::vector<ScriptEntry> record_;
  std::optional<uint32_t> ttt_;  // hook time of the last recorded entry
  std::string fallback_folder_;
  std::string fallback_path_;
};

// How many entries at the end of `record` the stop activation itself made:
// a left click's press and release, or the Space or Enter key entries of a
// keyboard activation; 0 when the end is none of these.
size_t stop_activation_entries(const std::vector<ScriptEntry>& record);

}  // namespace quillimo

#endif  // QUILLIMO_RECORDING_RECORDER_H_
