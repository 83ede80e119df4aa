#include "recording/recorder.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "script/save.h"
#include "script/utf8_path.h"

namespace quillimo {
namespace {

// Names to try when each is taken as it is saved; more means something
// makes files as fast as we choose names.
constexpr int kSaveAttempts = 100;

}  // namespace

Recorder::Recorder(RunState& status, HookFacility& hooks, HookSet& hm, HookSet& hm2,
                   InputServices& cursor, RecorderView view)
    : status_(status), hooks_(hooks), hm_(hm), hm2_(hm2), cursor_(cursor), view_(std::move(view)) {
  std::error_code ec;
  fallback_folder_ = PathToUtf8(std::filesystem::temp_directory_path(ec));
}

void Recorder::OnBtrecordButton() {
  ttt_.reset();
  if (recording()) {
    Stop(StopGesture::kActivation);
  } else {
    Start();
  }
}

void Recorder::StopAndSave(StopGesture how) {
  if (!recording()) return;
  ttt_.reset();
  Stop(how);
}

void Recorder::MenuOpening() {
  if (!recording()) return;
  // Bring in the click that opens the menu (on X11 it may still be on its
  // way from the event source).
  hooks_.Sync();
  menu_mark_ = LastGestureStart(record_);
}

void Recorder::MenuClosed() {
  if (!recording() || !menu_mark_) return;
  // The click on the item (or the one that dismissed the menu) may still be
  // on its way, as the stop click is.
  hooks_.Sync();
  FlushRelative();
  const size_t from = std::min(*menu_mark_, record_.size());
  menu_mark_.reset();
  for (size_t i = from; i < record_.size(); ++i) carried_delay_ += record_[i].delay;
  record_.erase(record_.begin() + static_cast<std::ptrdiff_t>(from), record_.end());
  if (record_key_gesture_ && record_key_gesture_->second > from) record_key_gesture_.reset();
  status_.Recording(record_.size(), JournalNote());
}

void Recorder::set_options(const RecordOptions& options) {
  next_options_ = options;
  if (!recording()) return;
  options_.moves = options.moves;
  options_.all_buttons = options.all_buttons;
  options_.record_key = options.record_key;
}

void Recorder::Start() {
  if (status_.IsBusy()) return;
  // A recording kept from before is saved first if it can be; a new one
  // never takes its place.
  if (!unsaved_.empty()) SaveUnsaved();
  try {
    hm2_.UnhookKeyboard();
    record_.clear();
    menu_mark_.reset();
    carried_delay_ = 0;
    options_ = next_options_;
    last_move_ms_.reset();
    last_relative_ms_.reset();
    pending_dx_ = pending_dy_ = 0;
    last_point_.reset();
    record_key_gesture_.reset();
    hm_.set_mouse_callback([this](const HookEvent& e) { return OnMouseEvent(e); });
    hm_.set_key_callback([this](const HookEvent& e) { return OnKeyEvent(e); });
    journal_.reset();
    const bool journal_in_use = std::any_of(unsaved_.begin(), unsaved_.end(),
                                            [](const Unsaved& u) { return u.journal != nullptr; });
    if (journal_in_use) {
      // One journal at a time: it guards the recording kept in memory.
      std::cerr << "the recording has no journal: the one of the recording not saved yet is "
                   "still in use"
                << std::endl;
    } else if (view_.open_journal) {
      try {
        journal_ = view_.open_journal();
      } catch (const std::exception& e) {
        // Recorded in memory as ever, only not guarded against a kill.
        std::cerr << "the recording has no journal: " << e.what() << std::endl;
      }
    }
    hm_.set_wants_relative(options_.physical);
    hm_.HookMouse();
    hm_.HookKeyboard();
    view_.show_recording(true);
    status_.Recording(0);
    view_.clear_selection();
  } catch (const std::exception& e) {
    std::cout << "record errors" << std::endl;
    std::cerr << e.what() << std::endl;
    // Not recording after all: leave the hotkeys working.
    if (journal_) journal_->Remove();
    journal_.reset();
    hm_.UnhookMouse();
    hm_.UnhookKeyboard();
    view_.show_recording(false);
    hm2_.HookKeyboard();
  }
}

void Recorder::Stop(StopGesture how) {
  try {
    // On X11 the stop gesture may still be on its way from the event
    // source: bring it in before deciding what to leave out.
    const uint32_t now = hooks_.Sync();
    hm_.UnhookMouse();
    hm_.UnhookKeyboard();
    FlushRelative();
    RemoveGesture(how, now);
    const std::string text = WriteScriptText({record_.begin(), record_.end()}, NativeNewline());
    // Older recordings kept in memory go first, so that this one is the
    // newest and selected.
    SaveUnsaved();
    SaveToScripts(text);
    if (journal_) journal_->Remove();
    journal_.reset();
    view_.show_recording(false);
    status_.EndRecording(
        unsaved_.empty() ? std::string(kStatusFinished)
                         : UnsavedStatus(unsaved_.size(), unsaved_.back().reason, target_folder_));
    hm2_.HookKeyboard();
  } catch (const std::exception& e) {
    std::cout << "record errors" << std::endl;
    std::cerr << e.what() << std::endl;
    KeepAfterFailure(e.what());
  }
}

void Recorder::SaveToScripts(const std::string& text) {
  // The name is chosen against the list and the disk, but another window
  // (or program) may take it before the file is made: then the next name
  // of the rule, which lists the taken one as the file it is.
  for (int attempt = 1;; ++attempt) {
    const std::string path = view_.new_script_path();
    target_folder_ = PathToUtf8(Utf8ToPath(path).parent_path());
    try {
      SaveNewFile(path, text);
      return;
    } catch (const FileExistsError&) {
      if (attempt == kSaveAttempts) throw;
    }
  }
}

bool Recorder::SaveUnsaved() {
  bool failed = false;
  for (auto it = unsaved_.begin(); it != unsaved_.end();) {
    try {
      SaveToScripts(it->text);
    } catch (const std::exception& e) {
      it->reason = e.what();
      std::cerr << "the recording kept in memory is not saved yet: " << it->reason << std::endl;
      failed = true;
      ++it;
      continue;
    }
    if (it->journal) it->journal->Remove();
    it = unsaved_.erase(it);
  }
  // The names a failed save had listed are not on disk.
  if (failed && view_.reload_scripts) view_.reload_scripts();
  return unsaved_.empty();
}

void Recorder::RetrySave() {
  if (unsaved_.empty() || status_.IsBusy()) return;
  if (SaveUnsaved()) {
    status_.Set(kStatusFinished);
  } else {
    status_.Set(UnsavedStatus(unsaved_.size(), unsaved_.back().reason, target_folder_));
  }
}

std::string Recorder::unsaved_reason() const {
  return unsaved_.empty() ? "" : unsaved_.back().reason;
}

void Recorder::DropUnsaved() {
  for (Unsaved& u : unsaved_) {
    if (u.journal) u.journal->Remove();
  }
  unsaved_.clear();
}

void Recorder::KeepUnsavedAtExit() {
  if (unsaved_.empty()) return;
  SaveUnsaved();
  for (Unsaved& u : unsaved_) {
    const std::string kept = SaveToFallback(u.text);
    if (!kept.empty()) {
      std::cout << "recording kept in " << kept << std::endl;
      std::cerr << "a recording that could not be saved in " << target_folder_ << " (" << u.reason
                << ") is kept in " << kept << std::endl;
      if (u.journal) u.journal->Remove();
      continue;
    }
    // Its journal stays for the next start, which turns it into a script.
    const bool in_journal = u.journal && u.journal->Finish() == 0;
    if (in_journal) {
      std::cerr << "a recording that could not be saved (" << u.reason
                << ") is kept in its journal " << u.journal->path()
                << ": the next start in this folder recovers it" << std::endl;
      continue;
    }
    // Nowhere on the disk. Its text is not written out here: standard error
    // often ends in a log, and a recording's keys may be a password.
    std::cerr << "a recording of " << u.entries << " entries could not be saved anywhere ("
              << u.reason << ")"
              << (u.journal ? "; its journal " + u.journal->path() + " holds only a part" : "")
              << "; it is lost (its keys are not written to standard error: they may hold a "
                 "password)"
              << std::endl;
  }
  unsaved_.clear();  // the journals that stay are let go of, not removed
}

void Recorder::RemoveGesture(StopGesture how, uint32_t now) {
  if (how == StopGesture::kRecordKey && record_key_gesture_) {
    // The stop ran after the key's release; what came in between is the
    // user's and stays, with the pause the gesture took added to it.
    const auto [begin, end] = *record_key_gesture_;
    int64_t pause = 0;
    for (size_t i = begin; i < end; ++i) pause += record_[i].delay;
    if (end < record_.size()) record_[end].delay += pause;
    record_.erase(record_.begin() + static_cast<std::ptrdiff_t>(begin),
                  record_.begin() + static_cast<std::ptrdiff_t>(end));
    return;
  }
  record_.resize(GestureStart(how, now));
}

size_t Recorder::GestureStart(StopGesture how, uint32_t now) const {
  const size_t gesture = LastGestureStart(record_);
  switch (how) {
    case StopGesture::kActivation:
      return gesture;
    case StopGesture::kMenu:
      // From the input that opened the menu (a right click on the tray
      // icon) to the click on its item.
      return menu_mark_ ? std::min(*menu_mark_, gesture) : gesture;
    case StopGesture::kRecordKey:
      return gesture;
    case StopGesture::kWindowClose:
      // Hook times wrap round; the difference stays right.
      if (record_.empty() || now - last_entry_ms_ > kCloseGestureRecentMs) return record_.size();
      // Only what can close a window is left out: a close with no gesture
      // of ours (another program's, or a click the window manager took)
      // keeps the user's last input.
      return ClosesWindow(record_, gesture, view_.on_frame) ? gesture : record_.size();
  }
  return record_.size();
}

std::string Recorder::SaveToFallback(const std::string& text) {
  // No temporary folder: nowhere (not the working directory).
  if (fallback_folder_.empty()) return "";
  try {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%m%d_%H%M%S", std::localtime(&now));
    for (int n = 1;; ++n) {
      std::string path = PathToUtf8(Utf8ToPath(fallback_folder_) /
                                    Utf8ToPath("quillimo-recording-" + std::string(stamp) +
                                               (n > 1 ? "-" + std::to_string(n) : "") + ".txt"));
      try {
        SaveNewFile(path, text);
        return path;
      } catch (const FileExistsError&) {
        if (n > 100) throw;
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "the recording could not be kept in " << fallback_folder_
              << " either: " << e.what() << std::endl;
  }
  return "";
}

void Recorder::KeepAfterFailure(const std::string& reason) {
  // The recording is over either way; the window must not stay wedged.
  hm_.UnhookMouse();
  hm_.UnhookKeyboard();
  view_.show_recording(false);
  hm2_.HookKeyboard();
  fallback_path_.clear();
  Unsaved kept;
  kept.reason = reason;
  kept.entries = record_.size();
  try {
    kept.text = WriteScriptText({record_.begin(), record_.end()}, NativeNewline());
    fallback_path_ = SaveToFallback(kept.text);
  } catch (const std::exception& e) {
    std::cerr << "the recording could not be kept either: " << e.what() << std::endl;
  }
  // The name the failed save had listed is not on disk.
  if (view_.reload_scripts) view_.reload_scripts();
  if (!fallback_path_.empty()) {
    std::cout << "recording kept in " << fallback_path_ << std::endl;
    if (journal_) journal_->Remove();
    journal_.reset();
    status_.EndRecording(FailedSaveStatus(fallback_path_));
    return;
  }
  if (kept.text.empty()) {
    // Not even its text could be made: the journal, left behind, is the one
    // copy; the next start recovers it.
    journal_.reset();
    status_.EndRecording(kStatusFailed);
    return;
  }
  // Kept in memory, with its journal, until a save succeeds.
  kept.journal = std::move(journal_);
  unsaved_.push_back(std::move(kept));
  status_.EndRecording(UnsavedStatus(unsaved_.size(), reason, target_folder_));
}

std::string FailedSaveStatus(const std::string& fallback_path) {
  if (fallback_path.empty()) return kStatusFailed;
  const std::string text = std::string(kStatusFailed) + ", kept in " + fallback_path;
  // A folder name must not make the window busy or read as a stop for good.
  if (IsBusyText(text) || IsStopText(text)) return kStatusFailed;
  return text;
}

std::string UnsavedStatus(size_t count, const std::string& reason, const std::string& folder) {
  const std::string kept =
      count == 1 ? "the recording is" : std::to_string(count) + " recordings are";
  const std::string retry = " (right-click here to save again)";
  std::string text = std::string(kStatusFailed) + ": " + reason + "; " + kept +
                     " kept in memory, to be saved in " + (folder.empty() ? "scripts" : folder) +
                     retry;
  // A reason or folder must not make the window busy or read as a stop.
  if (IsBusyText(text) || IsStopText(text)) {
    text = std::string(kStatusFailed) + ": " + kept + " kept in memory" + retry;
  }
  return text;
}

bool Recorder::OnMouseEvent(const HookEvent& event) {
  // Even a move sets the reference time: the first entry's delay runs from
  // the first mouse event of the recording.
  if (!ttt_) ttt_ = event.time_ms;
  if (event.message_name == kMouseMoveRelative) {
    if (!options_.physical) return true;
    pending_dx_ += event.dx;
    pending_dy_ += event.dy;
    pending_relative_ms_ = event.time_ms;
    if (!last_relative_ms_ || event.time_ms - *last_relative_ms_ >= kMoveSampleMs) {
      FlushRelative();
    }
    return true;
  }
  if (event.message_name == kMouseMove) {
    if (!options_.moves) return true;
    // Looking at the cursor costs a round trip to the X server: only once
    // a sample interval (hook times wrap round; the difference stays right).
    if (last_move_ms_ && event.time_ms - *last_move_ms_ < kMoveSampleMs) return true;
    last_move_ms_ = event.time_ms;
  }
  const Point p = event.has_position ? Point{event.x, event.y} : cursor_.GetCursorPos();
  if (event.message_name == kMouseMove && last_point_ == p) return true;
  // The motion before this entry goes first (moves come between every
  // relative event, and are no entry of their own unless recorded).
  FlushRelative();
  ScriptEntry entry;
  entry.kind = kMouseKind;
  entry.message = event.message_name;
  entry.a = p.x;
  entry.b = p.y;
  if (options_.all_buttons && event.wheel_delta != 0 &&
      (event.message_name == kMouseWheel || event.message_name == kMouseHWheel)) {
    entry.amount = event.wheel_delta;
  }
  last_point_ = p;
  Append(std::move(entry), event.time_ms);
  return true;
}

bool Recorder::OnKeyEvent(const HookEvent& event) {
  if (!ttt_) ttt_ = event.time_ms - 1000;  // a first key entry waits a second
  FlushRelative();
  ScriptEntry entry;
  entry.kind = kKeyKind;
  entry.message = event.message_name;
  entry.a = event.key_code;
  entry.key_name = event.key_name;
  if (options_.physical && event.scan != 0) entry.scan = event.scan;
  Append(std::move(entry), event.time_ms);
  if (options_.record_key != 0 && event.key_code == options_.record_key &&
      event.message_name == kKeyUp && !record_key_gesture_) {
    // The stop comes out of this callback; whatever arrives until then is
    // the user's and stays.
    record_key_gesture_ = std::pair(LastGestureStart(record_), record_.size());
    auto stop = [this] {
      if (recording()) StopAndSave(StopGesture::kRecordKey);
    };
    if (view_.post) {
      view_.post(stop);
    } else {
      stop();
    }
  }
  return true;
}

void Recorder::FlushRelative() {
  if (pending_dx_ == 0 && pending_dy_ == 0) return;
  ScriptEntry entry;
  entry.kind = kRelativeKind;
  entry.message = kMouseMoveRelative;
  entry.a = pending_dx_;
  entry.b = pending_dy_;
  pending_dx_ = pending_dy_ = 0;
  last_relative_ms_ = pending_relative_ms_;
  Append(std::move(entry), pending_relative_ms_);
}

void Recorder::Append(ScriptEntry entry, uint32_t time_ms) {
  // Hook times wrap round after 2^32 ms; the difference stays right.
  entry.delay = static_cast<int32_t>(time_ms - *ttt_) + carried_delay_;
  carried_delay_ = 0;
  if (journal_) journal_->Add(entry);
  record_.push_back(std::move(entry));
  ttt_ = time_ms;
  last_entry_ms_ = time_ms;
  status_.Recording(record_.size(), JournalNote());
}

std::string Recorder::JournalNote() const {
  std::string text;
  // Said while it lasts, in the one place the window shows it: once there
  // is room again the journal catches up and the note goes.
  if (const size_t behind = journal_ ? journal_->unwritten() : 0; behind > 0) {
    text += "; " + std::to_string(behind) + (behind == 1 ? " entry" : " entries") +
            " not in the journal yet (" + journal_->failure() + ")";
  }
  return text;
}

}  // namespace quillimo
