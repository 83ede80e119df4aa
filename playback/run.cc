#include "playback/run.h"

#include <filesystem>
#include <iostream>

#include "playback/player.h"
#include "script/script.h"
#include "script/utf8_path.h"

namespace quillimo {

ThreadClass::ThreadClass(RunHost host, std::string path, PlaySettings settings)
    : host_(std::move(host)),
      path_(std::move(path)),
      settings_(settings),
      break_mark_(host_.status.break_count()) {
  host_.status.BeginRun();
}

ThreadClass::~ThreadClass() { Join(); }

void ThreadClass::Start() {
  thread_ = std::thread([this] { run(); });
}

void ThreadClass::Join() {
  if (thread_.joinable()) thread_.join();
}

void ThreadClass::run() {
  RunState& status = host_.status;
  Player player(host_.input, host_.clock, &status, settings_);
  player.set_progress(&status);
  try {
    const Script script = ReadScript(path_, host_.file_check);
    // A stop given while the script was read ends the run before it starts.
    if (!status.StartPlaying(break_mark_, PathToUtf8(Utf8ToPath(path_).filename()),
                             script.entries.size(), PassLength(script, settings_.speed),
                             host_.clock.Now())) {
      status.EndRun(kStatusFinished);
      status.WorkerEnded();
      return;
    }
    if (host_.show_tstop) host_.show_tstop(true);
    if (host_.before_run) host_.before_run();
    int j = 0;
    int pass = 0;  // counted in endless runs too (j is not)
    // The count is read afresh at every test: changing `stimes` during a run
    // changes how many passes remain.
    while (j < host_.count.Get() || host_.count.Get() == 0) {
      if (status.StopRequested()) break;
      if (host_.count.Get() != 0) ++j;
      if (script.entries.empty() && host_.count.Get() == 0) {
        // Endless empty passes do nothing until a stop; wait for it rather
        // than spin, looking at the count now and then.
        host_.clock.WaitUntil(host_.clock.Now() + std::chrono::milliseconds(50), &status);
        continue;
      }
      ++pass;
      const int passes = host_.count.Get();
      status.BeginPass(passes != 0 ? j : pass, passes, host_.clock.Now());
      if (!player.PlayPass(script)) break;
    }
    // Stopped or run out: nothing the script pressed stays down (a script
    // may end with a press, cut off or hand-edited).
    player.ReleaseHeld();
    status.EndRun(kStatusFinished);
  } catch (const std::exception& e) {
    player.ReleaseHeld();
    std::cout << "run error" << std::endl;
    std::cerr << e.what() << std::endl;
    status.EndRun(kStatusFailed);
  }
  if (host_.show_tstop) host_.show_tstop(false);
  status.WorkerEnded();
}

void Playback::start_playback(const std::function<std::string()>& get_script_path,
                              PlaySettings settings) {
  if (host_.status.IsBusy()) return;
  const std::string path = get_script_path();
  if (path.empty()) {
    host_.status.Set(kStatusNoScript);
    return;
  }
  worker_.reset();  // the previous run has ended; this only joins its thread
  worker_ = std::make_unique<ThreadClass>(host_, path, settings);
  worker_->Start();
}

void Playback::Shutdown() {
  if (!worker_) return;
  host_.status.set_closing();
  worker_.reset();
}

}  // namespace quillimo
