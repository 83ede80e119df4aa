#include "app/command_line.h"

#include <gtest/gtest.h>

namespace quillimo {
namespace {

using Mode = CommandLine::Mode;

CommandLine Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "quillimo");
  return ParseCommandLine(args);
}

TEST(CommandLineTest, ModesScriptsAndCounts) {
  EXPECT_EQ(Parse({}).mode, Mode::kWindow);
  EXPECT_EQ(Parse({"--help"}).mode, Mode::kHelp);
  EXPECT_EQ(Parse({"-h"}).mode, Mode::kHelp);
  EXPECT_EQ(Parse({"--version"}).mode, Mode::kVersion);
  const CommandLine plain = Parse({"a.txt", "3", "ignored"});
  EXPECT_EQ(plain.mode, Mode::kReplay);
  EXPECT_EQ(plain.script, "a.txt");
  EXPECT_EQ(plain.times, 3);
  EXPECT_EQ(plain.settings.speed, 1);
  EXPECT_FALSE(plain.settings.options.all_buttons);
  EXPECT_EQ(Parse({"a.txt", "x"}).times, 1);
  // "--" before a script whose name looks like an option.
  EXPECT_EQ(Parse({"--", "--help"}).script, "--help");
  EXPECT_EQ(Parse({"--", "-", "2"}).times, 2);
  EXPECT_EQ(Parse({"--"}).mode, Mode::kWindow);
  // A lone "-" is a name.
  EXPECT_EQ(Parse({"-"}).script, "-");
}

TEST(CommandLineTest, SpeedAndAllButtons) {
  const CommandLine line = Parse({"--speed", "0.25", "--all-buttons", "a.txt", "2"});
  EXPECT_EQ(line.mode, Mode::kReplay);
  EXPECT_EQ(line.settings.speed, 0.25);
  EXPECT_TRUE(line.settings.options.all_buttons);
  EXPECT_EQ(line.times, 2);
  EXPECT_EQ(Parse({"--speed=4", "a.txt"}).settings.speed, 4);
  EXPECT_EQ(Parse({"--all-buttons", "--", "-x.txt"}).script, "-x.txt");
}

// The name is handed on as it is: the platform knows which it has.
TEST(CommandLineTest, BackendForTheWindowOrAReplay) {
  const CommandLine replay = Parse({"--backend", "wlroots", "--speed", "2", "a.txt"});
  EXPECT_EQ(replay.mode, Mode::kReplay);
  EXPECT_EQ(replay.backend, "wlroots");
  EXPECT_EQ(replay.settings.speed, 2);
  EXPECT_EQ(Parse({"--backend=uinput", "a.txt"}).backend, "uinput");
  EXPECT_EQ(Parse({"a.txt"}).backend, "");
  const CommandLine window = Parse({"--backend", "x11"});
  EXPECT_EQ(window.mode, Mode::kWindow);
  EXPECT_EQ(window.backend, "x11");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--backend"},
                                             {"--backend="},
                                             {"--backend", ""},
                                             {"--backend", "x11", "--speed", "2"}}) {
    EXPECT_EQ(Parse(args).mode, Mode::kUsageError) << testing::PrintToString(args);
  }
}

TEST(CommandLineTest, PhysicalKeysRelativeMotionAndTheHoldFloor) {
  const CommandLine line = Parse({"--speed", "2", "--physical", "a.txt"});
  EXPECT_TRUE(line.settings.options.physical);
  EXPECT_EQ(line.settings.hold_floor_ms, kHoldFloorMs);
  EXPECT_EQ(line.settings.speed, 2);
  const CommandLine plain = Parse({"a.txt"});
  EXPECT_FALSE(plain.settings.options.physical);
  EXPECT_EQ(plain.settings.hold_floor_ms, 0);
  EXPECT_EQ(Parse({"--physical"}).mode, Mode::kUsageError);
}

// The window's alone; the window knows its languages.
TEST(CommandLineTest, LanguageForTheWindowOnly) {
  EXPECT_EQ(Parse({"--lang", "en"}).language, "en");
  EXPECT_EQ(Parse({"--lang=zh"}).language, "zh");
  const CommandLine both = Parse({"--backend", "x11", "--lang", "en"});
  EXPECT_EQ(both.mode, Mode::kWindow);
  EXPECT_EQ(both.backend, "x11");
  EXPECT_EQ(both.language, "en");
  EXPECT_EQ(Parse({}).language, "");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--lang"},
                                             {"--lang="},
                                             {"--lang", ""},
                                             {"--lang", "en", "a.txt"},
                                             {"--lang", "en", "--speed", "2", "a.txt"}}) {
    const CommandLine line = Parse(args);
    EXPECT_EQ(line.mode, Mode::kUsageError) << testing::PrintToString(args);
    EXPECT_NE(line.error.find("--lang"), std::string::npos) << line.error;
  }
}

TEST(CommandLineTest, BadValuesAreUsageErrors) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--speed", "0", "a.txt"},
                                             {"--speed", "-2", "a.txt"},
                                             {"--speed", "fast", "a.txt"},
                                             {"--speed", "2x", "a.txt"},
                                             {"--speed", "inf", "a.txt"},
                                             {"--speed", "nan", "a.txt"},
                                             {"--speed", "", "a.txt"},
                                             {"--speed", "1e9", "a.txt"},
                                             {"--speed"},
                                             {"--speed=", "a.txt"},
                                             {"--all-buttons"},
                                             {"--fast", "a.txt"}}) {
    const CommandLine line = Parse(args);
    EXPECT_EQ(line.mode, Mode::kUsageError) << testing::PrintToString(args);
    EXPECT_FALSE(line.error.empty());
  }
  // A factor out of range says what the range is.
  for (const char* speed : {"1001", "0", "-1"}) {
    EXPECT_EQ(Parse({"--speed", speed, "a.txt"}).error,
              "--speed " + std::string(speed) +
                  ": not a factor above 0 and at most 1000 (such as 2 or 0.5)");
  }
  EXPECT_EQ(Parse({"--speed", "1000", "a.txt"}).settings.speed, 1000);
}

// The usage errors word for word: users and their scripts read them.
TEST(CommandLineTest, EachUsageErrorSaysWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--speed"}, "--speed needs a factor, such as 2 or 0.5"},
      {{"--speed=", "a.txt"}, "--speed needs a factor, such as 2 or 0.5"},
      {{"--backend"}, "--backend needs a name, such as wlroots"},
      {{"--backend=", "a.txt"}, "--backend needs a name, such as wlroots"},
      {{"--lang"}, "--lang needs a language: en or zh"},
      {{"--lang", "en", "a.txt"}, "--lang is the window's: a replay has no window"},
      {{"--backend", "x11", "--lang=en", "--", "a.txt"},
       "--lang is the window's: a replay has no window"},
      {{"--all-buttons"}, "the options are for a replay: a SCRIPT must follow them"},
      {{"--physical", "--speed", "2"}, "the options are for a replay: a SCRIPT must follow them"},
      {{"--fast", "a.txt"}, "unknown option --fast"},
      // A switch takes no value; a flag is its whole name.
      {{"--all-buttons=1", "a.txt"}, "unknown option --all-buttons=1"},
      {{"--physical=", "a.txt"}, "unknown option --physical="},
      {{"--speeds", "2", "a.txt"}, "unknown option --speeds"},
      {{"--language", "en"}, "unknown option --language"},
      {{"-h", "a.txt"}, ""},  // help, first only
      {{"a.txt", "--help"}, ""},
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.args);
    EXPECT_EQ(line.error, c.error) << testing::PrintToString(c.args);
    EXPECT_EQ(line.mode == Mode::kUsageError, *c.error != '\0') << testing::PrintToString(c.args);
  }
  // The value of a flag may look like one; "=" inside it is kept.
  EXPECT_EQ(Parse({"--backend", "--speed", "a.txt"}).backend, "--speed");
  EXPECT_EQ(Parse({"--backend=a=b", "a.txt"}).backend, "a=b");
}

}  // namespace
}  // namespace quillimo
