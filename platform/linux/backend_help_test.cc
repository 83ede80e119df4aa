// The man page's BACKENDS section against what --help prints of the backends
// (BackendHelp, the one source): a backend added, removed or reordered in
// the code, or a requirement changed, shows here until the page follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/linux/choose_posix.h"

namespace quillimo {
namespace {

std::string ReadManPage() {
  std::ifstream in(QUILLIMO_SOURCE_DIR "/packaging/quillimo.1", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of the section `name`, up to the next section.
std::vector<std::string> SectionLines(const std::string& page, const std::string& name) {
  std::vector<std::string> lines;
  std::istringstream in(page);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(".SH ")) {
      inside = line == ".SH " + name;
      continue;
    }
    if (inside) lines.push_back(line);
  }
  return lines;
}

std::string CollapseBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

// Roff as the reader sees it: requests dropped (their words kept), font
// changes dropped, "\-" a hyphen, the lines joined.
std::string PlainText(const std::vector<std::string>& lines) {
  std::string text;
  for (std::string line : lines) {
    if (line.starts_with(".")) {
      const size_t space = line.find(' ');
      line = space == std::string::npos ? "" : line.substr(space + 1);
    }
    for (size_t at = 0; (at = line.find('\\', at)) != std::string::npos;) {
      if (line.compare(at, 2, "\\-") == 0) {
        line.replace(at, 2, "-");
      } else if (line.compare(at, 2, "\\f") == 0 && at + 2 < line.size()) {
        line.erase(at, 3);
      } else {
        ++at;
      }
    }
    text += line + "\n";
  }
  return CollapseBlanks(text);
}

// The terms the section describes one by one (".TP" then ".B NAME").
std::vector<std::string> Terms(const std::vector<std::string>& lines) {
  std::vector<std::string> terms;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == ".TP" && lines[i + 1].starts_with(".B "))
      terms.push_back(lines[i + 1].substr(3));
  }
  return terms;
}

// The backend names as they come in `text` from `marker` on, up to the first
// "x11" after it (the session that is not a Wayland one).
std::vector<std::string> NamesInOrderFrom(const std::string& text, const std::string& marker) {
  std::vector<std::string> found;
  const size_t start = text.find(marker);
  if (start == std::string::npos) return found;
  const size_t end = text.find("x11", start);
  const std::vector<std::string> names = BackendNames();
  for (size_t at = start; at < end && at != std::string::npos; ++at) {
    for (const std::string& name : names) {
      if (text.compare(at, name.size(), name) == 0) found.push_back(name);
    }
  }
  if (end != std::string::npos) found.push_back("x11");
  return found;
}

class BackendHelpTest : public testing::Test {
 protected:
  const std::string help_ = CollapseBlanks(BackendHelp());
  const std::vector<std::string> lines_ = SectionLines(ReadManPage(), "BACKENDS");
  const std::string man_ = PlainText(lines_);
};

TEST_F(BackendHelpTest, TheManPageDescribesEveryBackendAndNoOther) {
  ASSERT_FALSE(lines_.empty()) << "no BACKENDS section in packaging/quillimo.1";
  std::vector<std::string> names = BackendNames();
  for (const std::string& name : names) {
    EXPECT_NE(help_.find(name), std::string::npos) << name << " is not in --help";
  }
  std::vector<std::string> terms = Terms(lines_);
  std::sort(names.begin(), names.end());
  std::sort(terms.begin(), terms.end());
  EXPECT_EQ(terms, names);
}

TEST_F(BackendHelpTest, TheManPageTellsTheSessionsOrderAsHelpDoes) {
  // What the code does: a Wayland session's order, then X11 for the rest.
  std::vector<std::string> order = ChooseBackends("", nullptr, "wayland-1").names;
  order.push_back(ChooseBackends("", ":0", nullptr).names.at(0));
  const std::string marker = "(WAYLAND_DISPLAY set)";
  EXPECT_EQ(NamesInOrderFrom(help_, marker), order) << help_;
  EXPECT_EQ(NamesInOrderFrom(man_, marker), order) << man_;
}

TEST_F(BackendHelpTest, TheManPageKeepsWhatHelpSaysEachBackendNeeds) {
  // Each is in --help as it is in the code; the page must say it too.
  const char* facts[] = {
      "XTest",
      "sway, Hyprland, labwc, river, Wayfire",
      "/dev/uinput",
      "for any compositor",
      "GNOME's own remote-desktop service on the session bus",
      "needs PipeWire running",
      "WAYLAND_DISPLAY does not answer while DISPLAY does",
  };
  for (const char* fact : facts) {
    EXPECT_NE(help_.find(fact), std::string::npos) << "not in --help: " << fact;
    EXPECT_NE(man_.find(fact), std::string::npos) << "not in the man page: " << fact;
  }
}

}  // namespace
}  // namespace quillimo
