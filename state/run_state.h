// The run state: whether the session is idle, recording, playing a run (and
// how far it is), paused or stopping, and the status text `tnumrd` shows,
// rendered from it. The recorder, the playback worker, the hotkeys and the
// session change it through its transitions; every view reads it.
// Thread-safe; no wx inside, so playback and recording can share it.
#ifndef QUILLIMO_STATE_RUN_STATE_H_
#define QUILLIMO_STATE_RUN_STATE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace quillimo {

inline constexpr const char kStatusReady[] = "ready..";
inline constexpr const char kStatusFinished[] = "finished";
inline constexpr const char kStatusBreaked[] = "breaked";
inline constexpr const char kStatusFailed[] = "failed";
inline constexpr const char kStatusNoScript[] = "script not found, please record first!";
inline constexpr const char kActionsRecorded[] = " actions recorded";
inline constexpr const char kRuning[] = " runing..";

// Whether a text would read as a run's or a recording's status, or as a
// stop's, to someone who sees the label alone. A note must not look like
// either (a folder named "recorded" in a failure's text, say).
bool IsBusyText(const std::string& text);
bool IsStopText(const std::string& text);

enum class RunPhase {
  kIdle,
  kRecording,
  // A run's worker exists: reading its script, then replaying passes.
  kPlaying,
  // Held where it was, to go on later.
  kPaused,
  // Asked to stop; the worker is letting go of what it pressed.
  kStopping,
};

// How far a run is. Counts are read afresh at every pass (the repeat count
// may change during a run).
struct RunProgress {
  int pass = 0;        // the pass under way, from 1; 0 while the script is read
  int passes = 1;      // 0: without end
  size_t entries = 0;  // of the script
  // The share of the pass done, 0 to 1: by the time its pauses take, or by
  // entries where the pauses add up to nothing.
  double pass_share = 0;
  Duration spent{};  // since the first pass began
  // For a counted run: the pauses still to come at the run's speed.
  std::optional<Duration> left;
};

// A wait on it (Clock::WaitUntil) ends as soon as a stop is asked for, the
// run has ended, or the session is closing.
class RunState : public StopSource {
 public:
  RunState() = default;

  // The status text.
  std::string Get() const;
  RunPhase phase() const;
  // Recording, or a run's worker alive (from its creation until it has ended).
  bool IsBusy() const;
  // A stop was asked for the run under way, or the session is closing:
  // what ends a run's waits.
  bool IsStop() const;

  // A note while idle ("ready..", "finished", a problem); it changes no
  // phase. Also wakes a waiting worker.
  void Set(const std::string& text);

  // The recorder's: recording with `count` entries ("N actions recorded",
  // then `note` as it is), and back to idle with the save's outcome.
  void Recording(size_t count, const std::string& note = "");
  void EndRecording(const std::string& text);

  // The stop hotkey: "breaked". A run that plays or is paused is now
  // stopping; an idle or recording session just shows it.
  void RequestStop();
  // How many stops have been asked for. A run takes it when it is asked
  // for, so that a stop given before it starts replaying (while a large
  // script is still being read) still ends it.
  uint64_t break_count() const;

  // A run's worker is made: playing, with the status unchanged until its
  // script has been read.
  void BeginRun();
  // The script is read: "NAME runing..", with its length, unless a stop
  // has been asked for since `break_mark` was taken or the session is
  // closing; says whether it did. `pass_length`: one pass's pauses at the
  // run's speed.
  bool StartPlaying(uint64_t break_mark, const std::string& script_name, size_t entries,
                    Duration pass_length, TimePoint now);
  // Pass `pass` of `passes` (0: without end) begins at `now`.
  void BeginPass(int pass, int passes, TimePoint now);
  // The entries of this pass played so far; cheap, from the worker, with
  // no listener told.
  void EntriesPlayed(size_t count) { entries_played_.store(count, std::memory_order_relaxed); }
  // The worker ends the run with "finished" or "failed": idle again, though
  // still busy until the worker is gone (WorkerEnded).
  void EndRun(const std::string& text);
  void WorkerEnded();
  RunProgress progress(TimePoint now) const;

  // The session is going away: every wait ends, every stop test holds.
  void set_closing();

  // Called after every change, on the thread that made it, outside the lock.
  void set_listener(std::function<void(const std::string&)> listener);

  bool StopRequestedLocked() const override;

 private:
  // Sets the text and tells: the end of every transition. REQUIRES: the
  // lock held through `lock`, which it releases.
  void Show(std::unique_lock<std::mutex>& lock, const std::string& text);

  RunPhase phase_ = RunPhase::kIdle;
  std::string text_ = kStatusReady;
  uint64_t breaks_ = 0;
  bool worker_alive_ = false;
  bool closing_ = false;
  // The run's figures.
  size_t entries_ = 0;
  Duration pass_length_{};
  TimePoint run_start_{};
  TimePoint pass_start_{};
  int pass_ = 0;
  int passes_ = 1;
  std::atomic<size_t> entries_played_{0};
  std::function<void(const std::string&)> listener_;
};

// A thread-safe copy of the repeat count `stimes` (0 means without end).
class RepeatCount {
 public:
  int Get() const { return value_.load(); }
  void Set(int value) { value_.store(value); }

 private:
  std::atomic<int> value_{1};
};

}  // namespace quillimo

#endif  // QUILLIMO_STATE_RUN_STATE_H_
