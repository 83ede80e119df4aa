#include "playback/replay.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace quillimo {
namespace {

using Calls = std::vector<std::string>;

std::string Replay(const std::string& entry_json, ReplayOptions options = {}) {
  Script script = ParseScript("[" + entry_json + "]", "t.txt");
  FakeInput input;
  ReplayOneEntry(script.entries.at(0), input, options);
  std::string out;
  for (const auto& c : input.calls()) out += (out.empty() ? "" : "; ") + c;
  return out;
}

TEST(FoldKeyCodeTest, SideSpecificModifiersBecomeGeneric) {
  const std::pair<int, int> table[] = {{160, 16}, {161, 16},  {162, 17},  {163, 17}, {164, 18},
                                       {165, 18}, {159, 159}, {166, 166}, {65, 65},  {0, 0}};
  for (auto [code, folded] : table) EXPECT_EQ(FoldKeyCode(code), folded) << code;
}

TEST(ReplayEntryTest, Table) {
  const std::pair<const char*, const char*> table[] = {
      {R"(["EM", "mouse left down", [300, 300], 0])", "SetCursorPos 300 300; mouse_event 0x0002"},
      {R"(["EM", "mouse left up", [10, 20], 0])", "SetCursorPos 10 20; mouse_event 0x0004"},
      {R"(["EM", "mouse right down", [-5, 7], 0])", "SetCursorPos -5 7; mouse_event 0x0008"},
      {R"(["EM", "mouse right up", [1, 2], 0])", "SetCursorPos 1 2; mouse_event 0x0010"},
      // Other buttons and the wheel move the cursor and click nothing.
      {R"(["EM", "mouse middle down", [4, 5], 0])", "SetCursorPos 4 5"},
      {R"(["EM", "mouse wheel", [4, 5], 0])", "SetCursorPos 4 5"},
      {R"(["EK", "key down", [65, "A"], 0])", "keybd_event 65 down"},
      {R"(["EK", "key up", [161, "Rshift"], 0])", "keybd_event 16 up"},
      {R"(["EK", "key down", [166, "x"], 0])", "keybd_event 166 down"},
      // The data may hold the code alone.
      {R"(["EK", "key up", [13], 0])", "keybd_event 13 up"},
      {R"(["EK", "key sys down", [65, "A"], 0])", ""},
      {R"(["XX", "mouse left down", [1, 1], 0])", ""},
      {R"(["em", "mouse left down", [1, 1], 0])", ""},
      // Names are compared exactly.
      {R"(["EM", "Mouse Left Down", [1, 1], 0])", "SetCursorPos 1 1"},
  };
  for (auto [entry, expected] : table) EXPECT_EQ(Replay(entry), expected) << entry;
}

// Where the input services tell the right Alt apart (X11, where it is AltGr
// on most non-US layouts) it is pressed as itself; everywhere else, and for
// every other side-specific modifier, the generic code is.
TEST(ReplayEntryTest, TheRightAltIsFoldedOnlyWhereTheInputCannotTellItApart) {
  struct Case {
    int code;
    int folded;  // as Windows gets it
    int apart;   // as X11 gets it
  };
  const Case cases[] = {{160, 16, 16}, {161, 16, 16},  {162, 17, 17}, {163, 17, 17},
                        {164, 18, 18}, {165, 18, 165}, {81, 81, 81},  {18, 18, 18}};
  for (const Case& c : cases) {
    for (const char* message : {"key down", "key up"}) {
      Script script = ParseScript(
          R"([["EK", ")" + std::string(message) + R"(", [)" + std::to_string(c.code) + "], 0]]",
          "t.txt");
      const std::string side = std::string(message) == "key down" ? " down" : " up";
      for (bool apart : {false, true}) {
        FakeInput input;
        input.set_distinguishes_right_alt(apart);
        ReplayOneEntry(script.entries.at(0), input);
        EXPECT_EQ(input.calls(),
                  Calls{"keybd_event " + std::to_string(apart ? c.apart : c.folded) + side})
            << c.code << " " << message << (apart ? " apart" : " folded");
      }
    }
  }
}

TEST(ReplayEntryTest, AllButtonsInjectsTheOtherButtonsAndTheWheels) {
  const ReplayOptions all{.all_buttons = true};
  const std::pair<const char*, const char*> table[] = {
      {R"(["EM", "mouse middle down", [4, 5], 0])", "SetCursorPos 4 5; mouse_event 0x0020"},
      {R"(["EM", "mouse middle up", [4, 5], 0])", "SetCursorPos 4 5; mouse_event 0x0040"},
      {R"(["EM", "mouse x1 down", [4, 5], 0])", "SetCursorPos 4 5; mouse_event 0x0080 1"},
      {R"(["EM", "mouse x1 up", [4, 5], 0])", "SetCursorPos 4 5; mouse_event 0x0100 1"},
      {R"(["EM", "mouse x2 down", [4, 5], 0])", "SetCursorPos 4 5; mouse_event 0x0080 2"},
      {R"(["EM", "mouse x2 up", [4, 5], 0])", "SetCursorPos 4 5; mouse_event 0x0100 2"},
      {R"(["EM", "mouse wheel", [4, 5, -240], 0])", "SetCursorPos 4 5; mouse_event 0x0800 -240"},
      {R"(["EM", "mouse hwheel", [4, 5, 30], 0])", "SetCursorPos 4 5; mouse_event 0x1000 30"},
      // A wheel entry without an amount (recorded with the option off)
      // cannot say which way: it only moves.
      {R"(["EM", "mouse wheel", [4, 5], 0])", "SetCursorPos 4 5"},
      {R"(["EM", "mouse move", [9, 8], 0])", "SetCursorPos 9 8"},
      {R"(["EM", "mouse left down", [1, 2, 120], 0])", "SetCursorPos 1 2; mouse_event 0x0002"},
  };
  for (auto [entry, expected] : table) {
    EXPECT_EQ(Replay(entry, all), expected) << entry;
    // Off, as the plain format says: the cursor moves, nothing clicks.
    const std::string plain = Replay(entry);
    if (std::string(entry).find("left") == std::string::npos) {
      EXPECT_EQ(plain, std::string(expected).substr(0, std::string(expected).find(";"))) << entry;
    }
  }
}

TEST(ReplayEntryTest, PhysicalKeysAndRelativeMotionOnlyWithTheOption) {
  const ReplayOptions physical{.physical = true};
  struct Case {
    const char* entry;
    const char* with;
    const char* without;
  };
  const Case table[] = {
      {R"(["EK", "key down", [87, "W", 17], 0])", "keybd_event 87 down scan 0x11",
       "keybd_event 87 down"},
      {R"(["EK", "key up", [39, "Right", 57421], 0])", "keybd_event 39 up scan 0x4d ext",
       "keybd_event 39 up"},
      // Without a scan code (hand-written, or recorded without the option):
      // the key the code has on the current layout.
      {R"(["EK", "key down", [65, "A"], 0])", "keybd_event 65 down scan 0x00",
       "keybd_event 65 down"},
      {R"(["EK", "key down", [65, "A", "x"], 0])", "keybd_event 65 down scan 0x00",
       "keybd_event 65 down"},
      {R"(["ER", "mouse move relative", [-3, 14], 0])", "mouse_event 0x0001 -3 14", ""},
      {R"(["ER", "mouse move relative", [0, 0], 0])", "", ""},
      // Not two integers: an entry of another kind, which does nothing.
      {R"(["ER", "mouse move relative", [1.5, 2], 0])", "", ""},
      {R"(["ER", "mouse move relative", [1], 0])", "", ""},
      {R"(["EM", "mouse left down", [1, 2], 0])", "SetCursorPos 1 2; mouse_event 0x0002",
       "SetCursorPos 1 2; mouse_event 0x0002"},
  };
  for (const Case& c : table) {
    EXPECT_EQ(Replay(c.entry, physical), c.with) << c.entry;
    EXPECT_EQ(Replay(c.entry), c.without) << c.entry;
  }
}

TEST(ReplayEntryTest, FaultsFailAtReplayNamingTheEntry) {
  const std::pair<const char*, const char*> table[] = {
      {R"(["EM", "mouse left down", [1.5, 2], 0])", "data element 0"},
      {R"(["EM", "mouse left down", [1], 0])", "data"},
      {R"(["EM", "mouse left down", 7, 0])", "data"},
      {R"(["EK", "key down", ["A", 65], 0])", "data element 0"},
      {R"(["EK", "key down", [300, "x"], 0])", "data element 0"},
      // The code is folded (and so needed) before the name is looked at.
      {R"(["EK", "key whatever", [], 0])", "data"},
  };
  for (auto [entry, what] : table) {
    try {
      Replay(entry);
      ADD_FAILURE() << "no failure for " << entry;
    } catch (const ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find("t.txt: entry 1"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(what), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace quillimo
