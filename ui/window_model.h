// The main window's model: the window's controls over one session. The
// window shows what the session tells and hands this its controls' events;
// a test does the same with the fake platform and no display.
#ifndef QUILLIMO_UI_WINDOW_MODEL_H_
#define QUILLIMO_UI_WINDOW_MODEL_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session/session.h"

namespace quillimo {

using FramePlatform = SessionPlatform;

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

class WindowModel : private SessionListener {
 public:
  // Made on the GUI thread, once the view can show things: starts the
  // session, which lists the scripts, sets the hotkeys live and takes the
  // saved options.
  WindowModel(WindowView& view, FramePlatform platform, OptionsStore store,
              std::string scripts_folder);
  ~WindowModel() override = default;  // the session ends a run and waits for it

  // The session the window shows, for the other views of it (the tray).
  Session& session() { return *session_; }

  // The controls' events.
  void OnRecordButton() { session_->ToggleRecording(); }
  void OnRunButton() { session_->start_playback(); }
  void OnStartChoice(int choice) { session_->ChooseStartKey(choice); }
  void OnStopChoice(int choice) { session_->ChooseStopKey(choice); }
  void OnStartCodeText(const std::string& text) { session_->SetStartCode(text); }
  void OnStopCodeText(const std::string& text) { session_->SetStopCode(text); }
  // `stimes`: its arrows, and its text while it is typed.
  void OnRepeatCount(int value) { session_->SetRepeatCount(value); }
  void OnRepeatText(const std::string& text) { session_->SetRepeatText(text); }
  void OnScriptChoice(int selection) { session_->SelectScript(selection); }
  void SetOptions(const Options& options) { session_->SetOptions(options); }
  // The options menu's record key: a place in KEYS, or -1 for none.
  void ChooseRecordKey(int choice) { session_->ChooseRecordKey(choice); }
  const std::vector<std::string>& backends() const { return session_->backends(); }
  void MenuOpening() { session_->MenuOpening(); }
  void MenuClosed() { session_->MenuClosed(); }
  size_t unsaved() const { return session_->unsaved(); }
  std::string unsaved_reason() const { return session_->unsaved_reason(); }
  // The status label's menu: saves them again.
  void RetrySave() { session_->RetrySave(); }
  void DropUnsaved() { session_->DropUnsaved(); }
  void EndRecordingForClose(bool from_menu) { session_->EndRecordingForClose(from_menu); }
  // The window is closing (from the tray's "Exit" when `from_menu`).
  void Close(bool from_menu) { session_->Close(from_menu); }

  void start_playback() { session_->start_playback(); }
  std::string get_script_path() const { return session_->get_script_path(); }
  std::string new_script_path() { return session_->new_script_path(); }

  RunState& status() { return session_->state(); }
  const Options& options() const { return session_->options(); }
  int record_choice() const { return session_->record_choice(); }
  bool recording() const { return session_->recording(); }
  int repeat_count() const { return session_->repeat_count(); }

 private:
  void OnStatus(const std::string& text) override { view_.ShowStatus(text); }
  void OnRecording(bool recording) override { view_.ShowRecording(recording); }
  void OnStopHint(bool shown) override { view_.ShowStopHint(shown); }
  void OnScripts(const std::vector<std::string>& names, int selection) override {
    view_.ShowScripts(names, selection);
  }
  void OnHotkeys(int start_choice, int stop_choice, const std::string& start_code,
                 const std::string& stop_code) override {
    view_.ShowHotkeys(start_choice, stop_choice, start_code, stop_code);
  }
  void OnLanguage(const std::string& language) override { view_.ShowLanguage(language); }
  void OnRefusal(const std::string& reason) override { view_.ShowRefusal(reason); }
  void OnPointerNotRecorded(const std::string& device) override {
    view_.ShowPointerNotRecorded(device);
  }
  void OnChanged() override { view_.Changed(); }
  bool IsOnFrame(int x, int y) const override { return view_.IsOnFrame(x, y); }

  WindowView& view_;
  std::unique_ptr<Session> session_;
};

}  // namespace quillimo

#endif  // QUILLIMO_UI_WINDOW_MODEL_H_
