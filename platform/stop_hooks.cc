#include "platform/stop_hooks.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace quillimo {
namespace {

struct Hooks {
  // Held while a hook runs, so that one taken out is never called after.
  std::mutex mutex;
  std::vector<StopHook*> list;
};

Hooks& TheHooks() {
  // Never destroyed: a signal thread may run them while the process exits.
  static Hooks& hooks = *new Hooks;
  return hooks;
}

}  // namespace

StopHook::StopHook(std::function<void()> before_stop, std::function<void()> after_continue)
    : before_stop_(std::move(before_stop)), after_continue_(std::move(after_continue)) {
  Hooks& hooks = TheHooks();
  std::lock_guard lock(hooks.mutex);
  hooks.list.push_back(this);
}

StopHook::~StopHook() {
  Hooks& hooks = TheHooks();
  std::lock_guard lock(hooks.mutex);
  hooks.list.erase(std::remove(hooks.list.begin(), hooks.list.end(), this), hooks.list.end());
}

void RunBeforeStop() {
  Hooks& hooks = TheHooks();
  std::lock_guard lock(hooks.mutex);
  for (StopHook* hook : hooks.list) {
    if (hook->before_stop_) hook->before_stop_();
  }
}

void RunAfterContinue() {
  Hooks& hooks = TheHooks();
  std::lock_guard lock(hooks.mutex);
  for (auto it = hooks.list.rbegin(); it != hooks.list.rend(); ++it) {
    if ((*it)->after_continue_) (*it)->after_continue_();
  }
}

}  // namespace quillimo
