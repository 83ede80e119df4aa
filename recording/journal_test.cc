#include "recording/journal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "script/library.h"
#include "script/save.h"
#include "script/utf8_path.h"
#include "tests/unit/test_support.h"

namespace quillimo {
namespace {

namespace fs = std::filesystem;

ScriptEntry Key(const char* message, int vk, const char* name, int64_t delay) {
  ScriptEntry e;
  e.kind = "EK";
  e.message = message;
  e.a = vk;
  e.key_name = name;
  e.delay = delay;
  return e;
}

ScriptEntry Mouse(const char* message, int x, int y, int64_t delay) {
  ScriptEntry e;
  e.kind = "EM";
  e.message = message;
  e.a = x;
  e.b = y;
  e.delay = delay;
  return e;
}

const ScriptEntry kA = Key("key down", 65, "A", 1000);
const ScriptEntry kClick = Mouse("mouse left down", -640, 12, 250);

TEST(ReadJournalTest, KeepsEveryWholeEntryAndCountsTheRest) {
  ScriptEntry wheel = Mouse("mouse wheel", 5, 6, 7);
  wheel.amount = -120;
  // What the physical option adds: a key's scan code, the mouse's motion.
  ScriptEntry physical = Key("key down", 87, "W", 20);
  physical.scan = 0x11;
  ScriptEntry relative = Mouse("mouse move relative", -3, 14, 10);
  relative.kind = "ER";
  const std::string a = write_entry(kA), click = write_entry(kClick);
  struct Case {
    const char* what;
    std::string text;
    bool header;
    std::vector<ScriptEntry> entries;
    size_t damaged;
  };
  const Case cases[] = {
      {"whole", "quillimo journal 1 1700000000\n" + a + "\n" + click + "\n", true, {kA, kClick}, 0},
      {"only the header", "quillimo journal 1 1700000000\n", true, {}, 0},
      {"empty", "", false, {}, 0},
      {"the last write cut short",
       "quillimo journal 1 1700000000\n" + a + "\n" + click.substr(0, 9),
       true,
       {kA},
       1},
      {"the last line whole without its end",
       "quillimo journal 1 1700000000\n" + a + "\n" + click,
       true,
       {kA, kClick},
       0},
      {"a damaged line between",
       "quillimo journal 1 1700000000\n" + a + "\n[\"EK\", 3\n" + click + "\n",
       true,
       {kA, kClick},
       1},
      {"a damaged header", "quillimo journal 1 17x\n" + a + "\n", false, {kA}, 1},
      {"no header", a + "\n", false, {kA}, 0},
      {"Windows line ends", "quillimo journal 1 1700000000\r\n" + a + "\r\n", true, {kA}, 0},
      {"a wheel's amount", "quillimo journal 1 1\n" + write_entry(wheel) + "\n", true, {wheel}, 0},
      {"a scan code and relative motion",
       "quillimo journal 1 1\n" + write_entry(physical) + "\n" + write_entry(relative) + "\n",
       true,
       {physical, relative},
       0},
      {"wrong element types",
       "quillimo journal 1 1\n[\"EK\", \"key down\", [65, 66], 0]\n[\"EM\", \"mouse left down\", "
       "[1, \"y\"], 0]\n[\"EM\", \"mouse left down\", [1, 2], 0.5]\n[\"XX\", \"x\", [1, 2], 0]\n"
       "[\"EK\", \"key down\", [65, \"A\", \"30\"], 0]\n[\"ER\", \"mouse move relative\", [1], "
       "0]\n",
       true,
       {},
       6},
      {"a line of zeros (a power loss)",
       "quillimo journal 1 1\n" + a + "\n" + std::string(40, '\0'),
       true,
       {kA},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const JournalContents got = read_journal(c.text);
    EXPECT_EQ(got.has_header, c.header);
    if (c.header) {
      EXPECT_NE(got.started, 0);
    }
    EXPECT_EQ(got.entries, c.entries);
    EXPECT_EQ(got.damaged_lines, c.damaged);
  }
}

class JournalFileTest : public testing::Test {
 protected:
  std::string Path() const { return path_to_utf8(dir_ / kJournalName); }
  std::string Contents() const { return ReadFile(dir_ / kJournalName); }
  void Write(const std::string& text) {
    std::ofstream(dir_ / kJournalName, std::ios::binary) << text;
  }

  ScopedTempDir temp_;
  fs::path dir_ = temp_.path();
};

TEST_F(JournalFileTest, EntriesReachTheFileWhileRecordingAndStayWhenNotSaved) {
  {
    Journal journal(Path(), 1700000000);
    journal.Add(kA);
    // Written out by the journal's own thread, without a stop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (read_journal(Contents()).entries.empty() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(read_journal(Contents()).entries, std::vector<ScriptEntry>{kA});
    journal.Add(kClick);
  }
  const JournalContents left = read_journal(Contents());
  EXPECT_EQ(left.started, 1700000000);
  EXPECT_EQ(left.entries, (std::vector<ScriptEntry>{kA, kClick}));
  EXPECT_THROW(Journal(Path(), 1), FileExistsError);
}

TEST_F(JournalFileTest, ASavedRecordingsJournalGoes) {
  Journal journal(Path(), 1700000000);
  journal.Add(kA);
  journal.Remove();
  EXPECT_FALSE(fs::exists(dir_ / kJournalName));
}

std::string NameAt(std::time_t t) {
  return new_script_name(*std::localtime(&t), {}, [](const std::string&) { return false; });
}

TEST_F(JournalFileTest, AJournalLeftBehindBecomesTheScriptOfItsStart) {
  const std::time_t started = 1700000000;
  Write("quillimo journal 1 1700000000\n" + write_entry(kA) + "\n" + write_entry(kClick) + "\n");
  const Recovery r = recover_journal(path_to_utf8(dir_), {});
  EXPECT_EQ(r.name, NameAt(started));
  EXPECT_EQ(r.problem, "");
  EXPECT_EQ(ReadFile(dir_ / r.name), write_script({kA, kClick}, native_newline()));
  EXPECT_FALSE(fs::exists(dir_ / kJournalName));
  // Nothing left: nothing more to recover.
  EXPECT_EQ(recover_journal(path_to_utf8(dir_), {}).name, "");
}

TEST_F(JournalFileTest, TheNameOfItsTimeTakenGivesTheNextNameOfTheRule) {
  Write("quillimo journal 1 1700000000\n" + write_entry(kA) + "\n");
  const std::string taken = NameAt(1700000000);
  const Recovery r = recover_journal(path_to_utf8(dir_), {taken});
  EXPECT_NE(r.name, taken);
  EXPECT_EQ(r.name.substr(0, 9), taken.substr(0, 9));  // the same day, hour and minute
}

TEST_F(JournalFileTest, ADamagedJournalKeepsWhatCanBeReadAndIsKept) {
  Write("quillimo journal 1 1700000000\n" + write_entry(kA) + "\n[\"EK\", \"ke");
  const Recovery r = recover_journal(path_to_utf8(dir_), {});
  ASSERT_NE(r.name, "");
  EXPECT_EQ(ReadFile(dir_ / r.name), write_script({kA}, native_newline()));
  EXPECT_EQ(r.problem,
            "1 line of the journal could not be read; it is kept as " + r.name + ".journal");
  EXPECT_TRUE(fs::exists(dir_ / (r.name + ".journal")));
  EXPECT_FALSE(fs::exists(dir_ / kJournalName));
  // Not a script: never listed.
  EXPECT_EQ(load_script_names(dir_), std::vector<std::string>{r.name});
}

TEST_F(JournalFileTest, AJournalKilledBeforeAnyEntryLeavesNothing) {
  Write("quillimo journal 1 1700000000\n");
  const Recovery r = recover_journal(path_to_utf8(dir_), {});
  EXPECT_EQ(r.name, "");
  EXPECT_EQ(r.problem, "");
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace quillimo
