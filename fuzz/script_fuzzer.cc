// libFuzzer target: any bytes as a script file, read and then replayed twice
// against the fake backend (virtual clock, so no real waiting), with every
// button and a speed taken from the input's size. A script may fail with
// ScriptError; anything else -- a crash, a sanitizer report, an exception of
// another type, a key or button left held once the player let go -- is a
// find.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/fake/fake_platform.h"
#include "playback/player.h"
#include "script/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillimo;
  Script script;
  try {
    script = ParseScript(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.txt");
  } catch (const ScriptError&) {
    return 0;
  }
  FakeClock clock;
  FakeInput input;
  const double speed = Player::kSpeeds[size % std::size(Player::kSpeeds)];
  Player player(input, clock, nullptr, {{.all_buttons = true}, speed});
  try {
    for (int pass = 0; pass < 2; ++pass) player.PlayPass(script);
  } catch (const ScriptError&) {
  }
  player.ReleaseHeld();
  // After the release nothing may be left pressed.
  std::set<std::string> pressed;
  for (const std::string& call : input.calls()) {
    if (call.starts_with("keybd_event ")) {
      const std::string code = call.substr(0, call.rfind(' '));
      if (call.ends_with(" down"))
        pressed.insert(code);
      else
        pressed.erase(code);
      continue;
    }
    // "mouse_event 0x0002", "mouse_event 0x0080 1" (a side button) ...
    static const std::pair<const char*, const char*> kButtons[] = {
        {"mouse_event 0x0002", "mouse_event 0x0004"},
        {"mouse_event 0x0008", "mouse_event 0x0010"},
        {"mouse_event 0x0020", "mouse_event 0x0040"},
        {"mouse_event 0x0080 1", "mouse_event 0x0100 1"},
        {"mouse_event 0x0080 2", "mouse_event 0x0100 2"}};
    for (const auto& [down, up] : kButtons) {
      if (call == down) pressed.insert(down);
      if (call == up) pressed.erase(down);
    }
  }
  if (!pressed.empty()) std::abort();
  return 0;
}
