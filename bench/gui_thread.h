// A stand-in for the GUI thread in the benchmarks: runs posted tasks in order
// on one thread, like wx's CallAfter on the event loop.
#ifndef QUILLIMO_BENCH_GUI_THREAD_H_
#define QUILLIMO_BENCH_GUI_THREAD_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace quillimo {

class GuiThread {
 public:
  GuiThread() : thread_([this] { Loop(); }) {}
  ~GuiThread() {
    Post(nullptr);
    thread_.join();
  }
  void Post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }
  // Runs `task` on the thread and waits for it.
  template <typename F>
  auto Call(F task) {
    std::packaged_task<decltype(task())()> packaged(std::move(task));
    auto result = packaged.get_future();
    Post([&packaged] { packaged(); });
    return result.get();
  }

 private:
  void Loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      if (!task) return;
      task();
    }
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::thread thread_;
};

}  // namespace quillimo

#endif  // QUILLIMO_BENCH_GUI_THREAD_H_
