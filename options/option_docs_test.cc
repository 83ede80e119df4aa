// The README (with docs/, where there is one) and the man page name every
// option of the table: its stored name, set as code (`speed`, `speed=2`; in
// the man page in bold), and its flag.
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

bool NamesStored(const std::string& markdown, const std::string& name) {
  return std::regex_search(markdown, std::regex("`" + name + "[`=]"));
}

bool ManNamesStored(const std::string& roff, const std::string& name) {
  return std::regex_search(roff, std::regex(R"(((^|\n)\.B |\\fB))" + name + R"(([\\\s=]|$))"));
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
  const std::string roff = ReadFile(kSource / "packaging" / "quillimo.1");
  const std::string man = ManText(roff);
  for (const OptionSpec& option : OptionTable()) {
    EXPECT_TRUE(NamesStored(readme, option.name)) << "README.md, docs/: " << option.name;
    EXPECT_TRUE(ManNamesStored(roff, option.name)) << "quillimo.1: " << option.name;
    if (option.flag.name != nullptr) {
      EXPECT_TRUE(NamesFlag(readme, option.flag.name)) << "README.md, docs/: " << option.flag.name;
      EXPECT_TRUE(NamesFlag(man, option.flag.name)) << "quillimo.1: " << option.flag.name;
    }
  }
}

// The matching itself: a longer name or flag that begins with one is not it.
TEST(OptionDocsTest, ANameCountsOnlyWhole) {
  EXPECT_TRUE(NamesStored("`speed=fast`", "speed"));
  EXPECT_TRUE(NamesStored("the option `speed`", "speed"));
  EXPECT_FALSE(NamesStored("`speedy`", "speed"));
  EXPECT_FALSE(NamesStored("the speed", "speed"));
  EXPECT_TRUE(ManNamesStored(".TP\n.B speed\nthe speed", "speed"));
  EXPECT_TRUE(ManNamesStored("option \\fBspeed\\fR.", "speed"));
  EXPECT_FALSE(ManNamesStored(".B speedy", "speed"));
  EXPECT_FALSE(ManNamesStored("the speed", "speed"));
  EXPECT_TRUE(NamesFlag("[--all-buttons]", "--all-buttons"));
  EXPECT_FALSE(NamesFlag("--all-buttons-too", "--all-buttons"));
  EXPECT_FALSE(NamesFlag("--language", "--lang"));
  EXPECT_EQ(ManText(R"([\fB\-\-physical\fR])"), "[--physical]");
}

}  // namespace
}  // namespace quillimo
