#include "options/options.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillimo {
namespace {

TEST(OptionsTest, DefaultsAreEveryOptionOff) {
  const Options o;
  EXPECT_FALSE(o.record_moves);
  EXPECT_FALSE(o.all_buttons);
  EXPECT_EQ(o.speed, 1);
  EXPECT_EQ(o.record_key, 0);
  EXPECT_EQ(o.backend, "");
  EXPECT_EQ(o.language, "zh");
  Options read;
  EXPECT_TRUE(OptionsFromValues({}, &read));
  EXPECT_EQ(read, o);
}

TEST(OptionsTest, EveryValueSurvivesItsStoredForm) {
  for (double speed : {0.25, 0.5, 1.0, 2.0, 4.0}) {
    for (int key : {0, 114, 120, 123}) {
      const Options o{.record_moves = key % 2 == 0,
                      .all_buttons = speed > 1,
                      .speed = speed,
                      .record_key = key,
                      .backend = key == 0     ? ""
                                 : key == 120 ? "uinput"
                                              : "wlroots",
                      .language = key == 114 ? "en" : "zh",
                      .physical = speed == 2};
      Options read;
      EXPECT_TRUE(OptionsFromValues(OptionsToValues(o), &read));
      EXPECT_EQ(read, o) << speed << " " << key;
    }
  }
  EXPECT_EQ(
      OptionsToValues(Options{.speed = 0.25, .record_key = 120}),
      (std::map<std::string, std::string>{
          {"record_moves", "0"}, {"all_buttons", "0"}, {"speed", "0.25"}, {"record_key", "F9"}}));
  // The session's choice is not written: a file of the defaults is the same
  // as before there was a choice.
  EXPECT_EQ(OptionsToValues(Options{.backend = "x11"}).at("backend"), "x11");
  EXPECT_EQ(OptionsToValues(Options{}).count("backend"), 0u);
  // Nor the physical option while it is off.
  EXPECT_EQ(OptionsToValues(Options{.physical = true}).at("physical"), "1");
  EXPECT_EQ(OptionsToValues(Options{}).count("physical"), 0u);
  // Nor the default language.
  EXPECT_EQ(OptionsToValues(Options{.language = "en"}).at("language"), "en");
  EXPECT_EQ(OptionsToValues(Options{}).count("language"), 0u);
  // Every value written is one the store reads back.
  for (const auto& [name, value] :
       OptionsToValues(Options{.backend = "x11", .language = "en", .physical = true})) {
    EXPECT_EQ(std::count(std::begin(kOptionNames), std::end(kOptionNames), name), 1) << name;
  }
  EXPECT_EQ(SpeedLabel(0.5), "0.5\u00d7");
  EXPECT_EQ(SpeedLabel(4), "4\u00d7");
}

TEST(OptionsTest, ABadValueIsReportedAndTakesItsDefault) {
  const std::map<std::string, std::string> cases[] = {
      {{"record_moves", "yes"}}, {{"speed", "3"}},      {{"speed", "0"}},
      {{"speed", "-1"}},         {{"speed", "2.0x"}},   {{"record_key", "F2"}},
      {{"record_key", "F13"}},   {{"all_buttons", ""}}, {{"backend", "wayland"}},
      {{"backend", ""}},         {{"language", "de"}},  {{"language", "EN"}},
      {{"language", ""}},        {{"physical", "yes"}},
  };
  for (const auto& values : cases) {
    Options read{.record_moves = true, .speed = 4};
    EXPECT_FALSE(OptionsFromValues(values, &read)) << values.begin()->first;
    EXPECT_EQ(read, Options{}) << values.begin()->first;
  }
  // The good values beside a bad one are kept, and the bad ones named.
  Options read;
  std::vector<std::string> bad{"left over"};
  EXPECT_FALSE(OptionsFromValues(
      {{"speed", "x"}, {"all_buttons", "1"}, {"backend", "wayland"}, {"language", "en"}}, &read,
      &bad));
  EXPECT_EQ(read, (Options{.all_buttons = true, .language = "en"}));
  EXPECT_EQ(bad, (std::vector<std::string>{"speed", "backend"}));
  EXPECT_TRUE(OptionsFromValues({{"backend", "uinput"}}, &read, &bad));
  EXPECT_TRUE(bad.empty());
}

}  // namespace
}  // namespace quillimo
