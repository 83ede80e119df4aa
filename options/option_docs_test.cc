// The README (with docs/, where there is one) and the man page name every
// option of the table: its stored name, as its line in the options file
// starts ("speed="), and its flag.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "options/option_table.h"

namespace quillimo {
namespace {

const std::filesystem::path kSource = QUILLIMO_SOURCE_DIR;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text as the page shows it: roff's font changes left out, its escaped
// hyphens plain.
std::string ManText(std::string roff) {
  roff = std::regex_replace(roff, std::regex(R"(\\f[BIRP])"), "");
  return std::regex_replace(roff, std::regex(R"(\\-)"), "-");
}

bool NamesStored(const std::string& text, const std::string& name) {
  return std::regex_search(text, std::regex("(^|[^A-Za-z0-9_])" + name + "="));
}

bool NamesFlag(const std::string& text, const std::string& flag) {
  return std::regex_search(text, std::regex("(^|[^A-Za-z0-9-])" + flag + "($|[^A-Za-z0-9-])"));
}

TEST(OptionDocsTest, TheReadmeAndTheManPageNameEveryOption) {
  std::string readme = ReadFile(kSource / "README.md");
  if (std::filesystem::is_directory(kSource / "docs")) {
    for (const auto& entry : std::filesystem::directory_iterator(kSource / "docs")) {
      if (entry.path().extension() == ".md") readme += ReadFile(entry.path());
    }
  }
  const std::string man = ManText(ReadFile(kSource / "packaging" / "quillimo.1"));
  const std::pair<const char*, const std::string*> documents[] = {{"README.md", &readme},
                                                                  {"quillimo.1", &man}};
  for (const auto& [document, text] : documents) {
    for (const OptionSpec& option : option_table()) {
      EXPECT_TRUE(NamesStored(*text, option.name)) << document << ": " << option.name << "=";
      if (option.flag.name != nullptr) {
        EXPECT_TRUE(NamesFlag(*text, option.flag.name)) << document << ": " << option.flag.name;
      }
    }
  }
}

// The matching itself: a longer name or flag that begins with one is not it.
TEST(OptionDocsTest, ANameCountsOnlyWhole) {
  EXPECT_TRUE(NamesStored("`speed=fast`", "speed"));
  EXPECT_FALSE(NamesStored("playback_speed=2", "speed"));
  EXPECT_FALSE(NamesStored("the speed", "speed"));
  EXPECT_TRUE(NamesFlag("[--all-buttons]", "--all-buttons"));
  EXPECT_FALSE(NamesFlag("--all-buttons-too", "--all-buttons"));
  EXPECT_FALSE(NamesFlag("--language", "--lang"));
  EXPECT_EQ(ManText(R"([\fB\-\-physical\fR])"), "[--physical]");
}

}  // namespace
}  // namespace quillimo
