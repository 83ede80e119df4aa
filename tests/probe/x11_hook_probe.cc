// Drives the real hook facility from commands on standard input and prints
// what the callbacks receive, so that the end-to-end tests can watch the
// X11 hooks with real X input, and with --evdev [FOLDER] the kernel's
// devices' (in the test VM); with --owner the pointer owned through a uinput
// injector on QUILLIMO_UINPUT_LAYOUT, starting at its middle, each event with
// " @X,Y", its place. Its main thread plays the GUI thread: it runs
// the commands and the dispatched tasks, one after another.
//
// Commands, one a line; each is answered with "ok COMMAND" once done:
//   new                      a new hook set; answers "set N" first
//   hook N mouse|keyboard    unhook N mouse|keyboard    drop N (destroy it)
//   hook N relative          unhook N relative (the mouse's own motion too)
//   hold on|off              keep dispatched tasks back (off: run them)
//   drain                    run the tasks held back
//   sync                     the facility's Sync()
//   now                      Sync() too, and prints "now TIME" (its result)
//   stop | cont              what a stop of the process (SIGTSTP) runs
//                            before it stops, and after it goes on
// Each delivered event: "event SET TIME INJECTED VK NAME MESSAGE", where
// MESSAGE may hold spaces and a mouse event has VK 0 and NAME "-"; a
// relative motion ends in " dDX,DY". A
// callback on another thread than the main one prints "wrong thread".
// The probe ends at the end of its input.
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/evdev/evdev_hooks.h"
#include "platform/evdev/pointer_owner.h"
#include "platform/evdev/uinput_input.h"
#include "platform/hooks.h"
#include "platform/stop_hooks.h"
#include "platform/x11/x11_input.h"

namespace {

using quillimo::HookEvent;

class TaskQueue {
 public:
  void Push(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      if (hold_) {
        held_.push_back(std::move(task));
        return;
      }
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }
  std::function<void()> Pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !tasks_.empty(); });
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    return task;
  }
  // Commands bypass the hold.
  void PushCommand(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }
  void SetHold(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
  }
  std::vector<std::function<void()>> TakeHeld() {
    std::lock_guard lock(mutex_);
    return std::exchange(held_, {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::function<void()>> held_;
  bool hold_ = false;
};

void Print(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::thread::id main_thread = std::this_thread::get_id();
  TaskQueue queue;
  std::unique_ptr<quillimo::HookFacility> facility;
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    auto dispatch = [&queue](std::function<void()> task) { queue.Push(std::move(task)); };
    if (mode == "--evdev") {
      facility = quillimo::CreateEvdevHooks(dispatch, {}, argc > 2 ? argv[2] : "/dev/input");
    } else if (mode == "--owner") {
      const auto layout = quillimo::UinputLayoutFromEnvironment();
      if (!layout) throw std::runtime_error("--owner needs QUILLIMO_UINPUT_LAYOUT");
      const quillimo::LayoutRect box = layout->Bounds();
      facility = quillimo::CreatePointerOwner(
          dispatch, {quillimo::CreateUinputInput(*layout), *layout, nullptr,
                     [box] {
                       return quillimo::Point{box.x + box.width / 2, box.y + box.height / 2};
                     },
                     "/dev/input"});
    } else {
      facility = quillimo::CreateX11Hooks(dispatch);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::map<int, std::unique_ptr<quillimo::HookSet>> sets;
  int next_set = 1;
  bool quit = false;

  const bool places = mode == "--owner";
  auto printer = [main_thread, places](int id) {
    return [main_thread, id, places](const HookEvent& e) {
      if (std::this_thread::get_id() != main_thread) Print("wrong thread");
      std::ostringstream line;
      line << "event " << id << ' ' << e.time_ms << ' ' << (e.injected ? 1 : 0) << ' ' << e.key_code
           << ' ' << (e.is_key ? e.key_name : "-") << ' ' << e.message_name;
      if (places && e.has_position) line << " @" << e.x << ',' << e.y;
      if (e.message_name == quillimo::kMouseMoveRelative) line << " d" << e.dx << ',' << e.dy;
      Print(line.str());
      return true;
    };
  };

  auto run_command = [&](const std::string& text) {
    std::istringstream in(text);
    std::string verb, arg;
    int id = 0;
    in >> verb;
    if (verb == "new") {
      id = next_set++;
      auto set = facility->NewHookSet();
      set->set_mouse_callback(printer(id));
      set->set_key_callback(printer(id));
      sets[id] = std::move(set);
      Print("set " + std::to_string(id));
    } else if (verb == "hook" || verb == "unhook" || verb == "drop") {
      in >> id >> arg;
      auto it = sets.find(id);
      if (it == sets.end()) {
        Print("error no set " + std::to_string(id));
        return;
      }
      quillimo::HookSet& set = *it->second;
      if (verb == "drop") {
        sets.erase(it);
      } else if (arg == "mouse") {
        verb == "hook" ? set.HookMouse() : set.UnhookMouse();
      } else if (arg == "keyboard") {
        verb == "hook" ? set.HookKeyboard() : set.UnhookKeyboard();
      } else if (arg == "relative") {
        set.set_wants_relative(verb == "hook");
      } else {
        Print("error " + text);
        return;
      }
    } else if (verb == "hold") {
      in >> arg;
      queue.SetHold(arg == "on");
      if (arg != "on") {
        for (auto& task : queue.TakeHeld()) task();
      }
    } else if (verb == "drain") {
      for (auto& task : queue.TakeHeld()) task();
    } else if (verb == "sync") {
      facility->Sync();
    } else if (verb == "stop") {
      quillimo::RunBeforeStop();
    } else if (verb == "cont") {
      quillimo::RunAfterContinue();
    } else if (verb == "now") {
      const uint32_t now = facility->Sync();
      Print("now " + std::to_string(now));
    } else {
      Print("error " + text);
      return;
    }
    Print("ok " + text);
  };

  std::thread input([&queue, &run_command, &quit] {
    std::string line;
    while (std::getline(std::cin, line)) {
      queue.PushCommand([&run_command, line] { run_command(line); });
    }
    queue.PushCommand([&quit] { quit = true; });
  });

  Print("ready");
  while (!quit) queue.Pop()();
  // Sets first, then the facility, as the window does at close.
  input.join();
  sets.clear();
  facility.reset();
  return 0;
}
