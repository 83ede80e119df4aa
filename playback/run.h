// The playback run: the selected script, pass after pass, on a worker thread,
// until the repeat count is reached or the status text says stop.
#ifndef QUILLIMO_PLAYBACK_RUN_H_
#define QUILLIMO_PLAYBACK_RUN_H_

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/input.h"
#include "playback/player.h"
#include "script/script.h"
#include "state/run_state.h"

namespace quillimo {

// What a run shares with the window; every member is safe to use from the
// worker.
struct RunHost {
  RunState& status;
  const RepeatCount& count;
  InputServices& input;
  Clock& clock;
  // Shows or hides the hint `tstop`; hands the change to the GUI thread.
  std::function<void(bool)> show_tstop;
  // The window's runs take only the user's own files.
  ScriptFileCheck file_check = ScriptFileCheck::kAny;
  // Called on the worker before a run's first pass (the guardian's start
  // must not fall on its first events); may be empty.
  std::function<void()> before_run{};
};

// The worker thread of one run. Counts as busy (through the status text)
// from its construction until run() has ended.
class ThreadClass {
 public:
  ThreadClass(RunHost host, std::string path, PlaySettings settings = {});
  ~ThreadClass();  // joins

  void Start();
  // The run itself; Start() calls it on the worker, a test may call it
  // directly. Catches every failure: "run error" on stdout, the description
  // on stderr, "failed" in the status text.
  void run();
  void Join();

 private:
  RunHost host_;
  std::string path_;
  PlaySettings settings_;
  // The status's count of stops when the run was asked for.
  uint64_t break_mark_;
  std::thread thread_;
};

// Start requests: at most one run at a time.
class Playback {
 public:
  explicit Playback(RunHost host) : host_(std::move(host)) {}
  ~Playback() { Shutdown(); }

  // Called on the GUI thread. Refused while busy; with no script selected
  // (an empty path) shows "script not found, please record first!";
  // otherwise starts a worker on the path and returns at once.
  void start_playback(const std::function<std::string()>& get_script_path,
                      PlaySettings settings = {});
  // The window is closing: wakes the worker and waits for it.
  void Shutdown();

 private:
  RunHost host_;
  std::unique_ptr<ThreadClass> worker_;
};

}  // namespace quillimo

#endif  // QUILLIMO_PLAYBACK_RUN_H_
