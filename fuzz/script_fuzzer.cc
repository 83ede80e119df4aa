// libFuzzer target: any bytes as a script file, read and then replayed twice
// against the fake backend (virtual clock, so no real waiting). A script may
// fail with ScriptError; anything else -- a crash, a sanitizer report, an
// exception of another type, a key left held after a failure -- is a find.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "platform/fake/fake_platform.h"
#include "playback/player.h"
#include "script/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillimo;
  Script script;
  try {
    script = parse_script(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.txt");
  } catch (const ScriptError&) {
    return 0;
  }
  FakeClock clock;
  FakeInput input;
  Player player(input, clock, nullptr);
  try {
    for (int pass = 0; pass < 2; ++pass) player.PlayPass(script);
  } catch (const ScriptError&) {
    player.ReleaseHeld();
    // After the release nothing may be left pressed.
    std::set<std::string> pressed;
    for (const std::string& call : input.calls()) {
      if (call.starts_with("keybd_event ")) {
        const std::string code = call.substr(0, call.rfind(' '));
        if (call.ends_with(" down")) pressed.insert(code); else pressed.erase(code);
      } else if (call == "mouse_event 0x0002") {
        pressed.insert("left");
      } else if (call == "mouse_event 0x0004") {
        pressed.erase("left");
      } else if (call == "mouse_event 0x0008") {
        pressed.insert("right");
      } else if (call == "mouse_event 0x0010") {
        pressed.erase("right");
      }
    }
    if (!pressed.empty()) std::abort();
  }
  return 0;
}
