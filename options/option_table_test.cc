#include "options/option_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillimo {
namespace {

// The store writes its lines in this order (a file's bytes depend on it) and
// the menu shows its items in it.
TEST(OptionTableTest, TheOrderOfTheStoreAndTheMenu) {
  const std::vector<std::string> names(kOptionNames.begin(), kOptionNames.end());
  EXPECT_EQ(names, (std::vector<std::string>{"record_moves", "all_buttons", "speed", "record_key",
                                             "backend", "language", "physical"}));
  std::vector<std::string> table;
  for (const OptionSpec& option : OptionTable()) table.push_back(option.name);
  EXPECT_EQ(table, names);
}

// Every bad value named, in the order the store has always reported them:
// the yes/no values first.
TEST(OptionTableTest, BadValuesAreNamedInTheStoresOrder) {
  std::map<std::string, std::string> values;
  for (const char* name : kOptionNames) values[name] = "?";
  Options read;
  std::vector<std::string> bad;
  EXPECT_FALSE(OptionsFromValues(values, &read, &bad));
  EXPECT_EQ(bad, (std::vector<std::string>{"record_moves", "all_buttons", "physical", "speed",
                                           "record_key", "backend", "language"}));
  EXPECT_EQ(read, Options{});
}

TEST(OptionTableTest, FlagsFindTheirOptions) {
  const struct {
    const char* flag;
    const char* option;  // nullptr: none
  } cases[] = {
      {"--speed", "speed"},
      {"--all-buttons", "all_buttons"},
      {"--physical", "physical"},
      {"--backend", "backend"},
      {"--lang", "language"},
      {"--speed=2", nullptr},
      {"--language", nullptr},
      {"speed", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const OptionSpec* option = OptionOfFlag(c.flag);
    if (c.option == nullptr) {
      EXPECT_EQ(option, nullptr) << c.flag;
    } else {
      ASSERT_NE(option, nullptr) << c.flag;
      EXPECT_STREQ(option->name, c.option);
    }
  }
  EXPECT_TRUE(OptionOfFlag("--speed")->lives_in(&Options::speed));
  EXPECT_FALSE(OptionOfFlag("--physical")->lives_in(&Options::all_buttons));
  EXPECT_FALSE(OptionOfFlag("--backend")->lives_in(&Options::language));
}

// The lines `quillimo --help` shows for the options, as they have always
// read: the factor first, the switches, then the platform's text as given.
TEST(OptionTableTest, TheHelpLinesOfTheFlags) {
  EXPECT_EQ(FlagHelp("  --backend B     (the platform's)\n"),
            "  --speed F       play F times as fast: pauses divided by F (0.25, 0.5, 2, 4 ...;\n"
            "                  above 0, at most 1000)\n"
            "  --all-buttons   also press the middle and side buttons and turn the wheels\n"
            "                  (otherwise their entries only move the cursor)\n"
            "  --physical      for games: keys by their recorded physical key (scan code),\n"
            "                  whatever the layout, the recorded relative mouse motion too,\n"
            "                  and each key held at least 30 ms\n"
            "  --backend B     (the platform's)\n");
  // A platform without a choice of backends (Windows) has no line for it.
  EXPECT_EQ(FlagHelp("").find("--backend"), std::string::npos);
}

}  // namespace
}  // namespace quillimo
