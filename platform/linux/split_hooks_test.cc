#include "platform/linux/split_hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/fake/fake_platform.h"

namespace quillimo {
namespace {

using Fake = FakeHookFacility;

TEST(SplitHooksTest, KeysFromOneSourceAndTheMouseFromTheOther) {
  auto keys = std::make_unique<Fake>();
  auto mouse = std::make_unique<Fake>();
  Fake* key_source = keys.get();
  Fake* mouse_source = mouse.get();
  auto hooks = SplitHooks(std::move(keys), std::move(mouse));
  auto set = hooks->NewHookSet();
  std::vector<std::string> seen;
  auto log = [&](const HookEvent& e) {
    seen.push_back(e.message_name + " " + std::to_string(e.time_ms));
    return true;
  };
  set->set_key_callback(log);
  set->set_mouse_callback(log);
  // Nothing hooked: nothing comes.
  key_source->Feed(Fake::Key(kKeyDown, 'A', 10));
  mouse_source->Feed(Fake::Mouse(kMouseLeftDown, 11));
  set->HookKeyboard();
  set->HookMouse();
  key_source->Feed(Fake::Key(kKeyDown, 'A', 20));
  mouse_source->Feed(Fake::Mouse(kMouseLeftDown, 21));
  // Each source's other kind is not taken: the other source has it.
  key_source->Feed(Fake::Mouse(kMouseLeftUp, 22));
  mouse_source->Feed(Fake::Key(kKeyUp, 'A', 23));
  set->UnhookKeyboard();
  key_source->Feed(Fake::Key(kKeyUp, 'A', 30));
  mouse_source->Feed(Fake::Mouse(kMouseLeftUp, 31));
  EXPECT_EQ(seen,
            (std::vector<std::string>{"key down 20", "mouse left down 21", "mouse left up 31"}));
  // A sync asks both; the time is the mouse source's.
  mouse_source->set_now_ms(500);
  key_source->set_now_ms(499);
  EXPECT_EQ(hooks->Sync(), 500u);
  EXPECT_EQ(key_source->sync_calls(), 1);
  EXPECT_EQ(mouse_source->sync_calls(), 1);
  // The mouse's own motion is asked of the mouse's source.
  EXPECT_FALSE(mouse_source->wants_relative_anywhere());
  set->set_wants_relative(true);
  EXPECT_TRUE(mouse_source->wants_relative_anywhere());
  HookEvent motion = Fake::Mouse(kMouseMoveRelative, 40);
  mouse_source->Feed(motion);
  EXPECT_EQ(seen.back(), "mouse move relative 40");
}

TEST(SplitHooksTest, EachSourcesNoticeIsSaid) {
  for (const auto& [keys, mouse, said] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"", "", ""}, {"k", "", "k"}, {"", "m", "m"}, {"k", "m", "k; m"}}) {
    auto k = std::make_unique<Fake>();
    auto m = std::make_unique<Fake>();
    k->set_notice(keys);
    m->set_notice(mouse);
    EXPECT_EQ(SplitHooks(std::move(k), std::move(m))->Notice(), said);
  }
}

}  // namespace
}  // namespace quillimo
