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
  const std::string a = WriteEntry(kA), click = WriteEntry(kClick);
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
      {"a wheel's amount", "quillimo journal 1 1\n" + WriteEntry(wheel) + "\n", true, {wheel}, 0},
      {"a scan code and relative motion",
       "quillimo journal 1 1\n" + WriteEntry(physical) + "\n" + WriteEntry(relative) + "\n",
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
      // Bit rot: a number, but no year a calendar holds.
      {"a header that is no time",
       "quillimo journal 1 99999999999999999\n" + a + "\n",
       false,
       {kA},
       1},
      {"a header beyond 64 bits",
       "quillimo journal 1 99999999999999999999\n" + a + "\n",
       false,
       {kA},
       1},
      {"a line longer than any entry",
       "quillimo journal 1 1\n[\"EK\", \"key down\", [65, \"" + std::string(100000, 'A') +
           "\"], 0]\n" + a + "\n",
       true,
       {kA},
       1},
      {"a number beyond 64 bits",
       "quillimo journal 1 1\n[\"EM\", \"mouse left down\", [18446744073709551615, 2], 0]\n",
       true,
       {},
       1},
      // JSON in another layout than the recorder's is read as JSON.
      {"other spacing and escapes",
       "quillimo journal 1 1\n[\"EK\",\"key down\",[65,\"\\u0041\"],1000]\n"
       "[ \"EM\" , \"mouse left down\" , [ -640 , 12 ] , 250 ]\n",
       true,
       {kA, kClick},
       0},
      {"leading zeros are not JSON",
       "quillimo journal 1 1\n[\"EK\", \"key down\", [065, \"A\"], 1000]\n",
       true,
       {},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const JournalContents got = ReadJournal(c.text);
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
  std::string Path() const { return PathToUtf8(dir_ / kJournalName); }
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
    while (ReadJournal(Contents()).entries.empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ReadJournal(Contents()).entries, std::vector<ScriptEntry>{kA});
    journal.Add(kClick);
  }
  const JournalContents left = ReadJournal(Contents());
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
  return NewScriptName(*std::localtime(&t), {}, [](const std::string&) { return false; });
}

TEST_F(JournalFileTest, AJournalLeftBehindBecomesTheScriptOfItsStart) {
  const std::time_t started = 1700000000;
  Write("quillimo journal 1 1700000000\n" + WriteEntry(kA) + "\n" + WriteEntry(kClick) + "\n");
  const Recovery r = RecoverJournal(PathToUtf8(dir_), {});
  EXPECT_EQ(r.name, NameAt(started));
  EXPECT_EQ(r.problem, "");
  EXPECT_EQ(ReadFile(dir_ / r.name), WriteScriptText({kA, kClick}, NativeNewline()));
  EXPECT_FALSE(fs::exists(dir_ / kJournalName));
  // Nothing left: nothing more to recover.
  EXPECT_EQ(RecoverJournal(PathToUtf8(dir_), {}).name, "");
}

TEST_F(JournalFileTest, TheNameOfItsTimeTakenGivesTheNextNameOfTheRule) {
  Write("quillimo journal 1 1700000000\n" + WriteEntry(kA) + "\n");
  const std::string taken = NameAt(1700000000);
  const Recovery r = RecoverJournal(PathToUtf8(dir_), {taken});
  EXPECT_NE(r.name, taken);
  EXPECT_EQ(r.name.substr(0, 9), taken.substr(0, 9));  // the same day, hour and minute
}

TEST_F(JournalFileTest, ADamagedJournalKeepsWhatCanBeReadAndIsKept) {
  Write("quillimo journal 1 1700000000\n" + WriteEntry(kA) + "\n[\"EK\", \"ke");
  const Recovery r = RecoverJournal(PathToUtf8(dir_), {});
  ASSERT_NE(r.name, "");
  EXPECT_EQ(ReadFile(dir_ / r.name), WriteScriptText({kA}, NativeNewline()));
  EXPECT_EQ(r.problem,
            "1 line of the journal could not be read; it is kept as " + r.name + ".journal");
  EXPECT_TRUE(fs::exists(dir_ / (r.name + ".journal")));
  EXPECT_FALSE(fs::exists(dir_ / kJournalName));
  // Not a script: never listed.
  EXPECT_EQ(LoadScriptNames(dir_), std::vector<std::string>{r.name});
}

TEST_F(JournalFileTest, AJournalKilledBeforeAnyEntryLeavesNothing) {
  Write("quillimo journal 1 1700000000\n");
  const Recovery r = RecoverJournal(PathToUtf8(dir_), {});
  EXPECT_EQ(r.name, "");
  EXPECT_EQ(r.problem, "");
  EXPECT_TRUE(fs::is_empty(dir_));
}

// The name NewScriptName gives for now: `before` or the one of the minute
// after, when a minute ended meanwhile.
bool NamedForNow(const std::string& name, const std::string& before) {
  return name == before || name == NameAt(std::time(nullptr));
}

TEST_F(JournalFileTest, NoFolderHoldsNoJournal) {
  EXPECT_EQ(RecoverJournal(PathToUtf8(dir_ / "absent"), {}).problem, "");
  // A file where the folder should be: the window says so, not the journal.
  std::ofstream(dir_ / "scripts") << "a file";
  const Recovery r = RecoverJournal(PathToUtf8(dir_ / "scripts"), {});
  EXPECT_EQ(r.name, "");
  EXPECT_EQ(r.problem, "");
}

TEST_F(JournalFileTest, AHeaderThatIsNoTimeIsDamagedAndItsEntriesRecoveredUnderTheNameForNow) {
  const std::string now = NameAt(std::time(nullptr));
  Write("quillimo journal 1 99999999999999999\n" + WriteEntry(kA) + "\n");
  const Recovery r = RecoverJournal(PathToUtf8(dir_), {});
  EXPECT_TRUE(NamedForNow(r.name, now)) << r.name;
  EXPECT_EQ(ReadFile(dir_ / r.name), WriteScriptText({kA}, NativeNewline()));
  EXPECT_EQ(r.problem,
            "1 line of the journal could not be read; it is kept as " + r.name + ".journal");
  EXPECT_EQ(ReadFile(dir_ / (r.name + ".journal")),
            "quillimo journal 1 99999999999999999\n" + WriteEntry(kA) + "\n");
}

TEST_F(JournalFileTest, AZeroFilledJournalRecoversNothingAndIsKept) {
  const std::string now = NameAt(std::time(nullptr));
  const std::string zeros(8192, '\0');
  Write(zeros);
  const Recovery r = RecoverJournal(PathToUtf8(dir_), {});
  EXPECT_EQ(r.name, "");
  const std::string prefix =
      "the recording's journal is damaged: nothing in it could be read; "
      "it is kept as ";
  ASSERT_EQ(r.problem.substr(0, prefix.size()), prefix) << r.problem;
  const std::string kept = r.problem.substr(prefix.size());
  EXPECT_TRUE(NamedForNow(kept.substr(0, kept.size() - 8), now)) << kept;
  EXPECT_EQ(kept.substr(kept.size() - 8), ".journal");
  EXPECT_EQ(ReadFile(dir_ / kept), zeros);
  // No script was made of it.
  EXPECT_EQ(LoadScriptNames(dir_), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(dir_ / kJournalName));
}

TEST_F(JournalFileTest, AKeptJournalNeverReplacesAFileOfItsName) {
  const std::string name = NameAt(1700000000);
  std::ofstream(dir_ / (name + ".journal"), std::ios::binary) << "an older one";
  Write("quillimo journal 1 1700000000\n" + WriteEntry(kA) + "\n[\"EK\"");
  const Recovery r = RecoverJournal(PathToUtf8(dir_), {});
  EXPECT_NE(r.name, name);
  EXPECT_EQ(ReadFile(dir_ / (name + ".journal")), "an older one");
  EXPECT_EQ(r.problem,
            "1 line of the journal could not be read; it is kept as " + r.name + ".journal");
  EXPECT_TRUE(fs::exists(dir_ / (r.name + ".journal")));
}

TEST_F(JournalFileTest, ABigJournalIsReadWholeAcrossItsChunks) {
  // Over three of the chunks it is read in, a line longer than any entry
  // amid them.
  std::vector<ScriptEntry> entries;
  std::string text = "quillimo journal 1 1700000000\n";
  for (int i = 0; i < 100000; ++i) {
    entries.push_back(i % 2 ? Mouse("mouse left down", i, -i, i % 977)
                            : Key("key up", i % 256, "K", i));
    text += WriteEntry(entries.back()) + "\n";
    if (i == 50000) text += std::string(300000, '[') + "\n";
  }
  Write(text);
  const Recovery r = RecoverJournal(PathToUtf8(dir_), {});
  EXPECT_EQ(r.name, NameAt(1700000000));
  EXPECT_TRUE(ReadFile(dir_ / r.name) == WriteScriptText(entries, NativeNewline()));
  EXPECT_EQ(r.problem,
            "1 line of the journal could not be read; it is kept as " + r.name + ".journal");
}

TEST_F(JournalFileTest, AJournalOverTheScriptCapIsNotRead) {
  { std::ofstream(dir_ / kJournalName, std::ios::binary) << "quillimo journal 1 1\n"; }
  // Sparse: no disk and no time.
  fs::resize_file(dir_ / kJournalName, kMaxScriptBytes + 1);
  const Recovery r = RecoverJournal(PathToUtf8(dir_), {});
  EXPECT_EQ(r.name, "");
  EXPECT_EQ(r.problem, Path() +
                           ": the recording left behind cannot be recovered (too large for a "
                           "journal (over 1 GiB)); the journal stays");
  EXPECT_EQ(fs::file_size(dir_ / kJournalName), kMaxScriptBytes + 1);
}

TEST_F(JournalFileTest, ALiveJournalIsLeftAloneUntilItsRecordingIsGone) {
  const std::string whole = "quillimo journal 1 1700000000\n" + WriteEntry(kA) + "\n";
  {
    Journal journal(Path(), 1700000000);
    journal.Add(kA);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Contents() != whole && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(Contents(), whole);
    // As a second window started in this folder during the recording.
    const Recovery r = RecoverJournal(PathToUtf8(dir_), {});
    EXPECT_EQ(r.name, "");
    EXPECT_EQ(r.problem, Path() + ": a recording under way in another window; left alone");
    EXPECT_EQ(Contents(), whole);
    // Nothing else in the folder: no script, no temporary name of the journal.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  }
  // Another start recovering it at the same time leaves it alone too.
  {
    HeldFile other(Path());
    ASSERT_EQ(other.state(), HeldFile::State::kHeld);
    EXPECT_EQ(RecoverJournal(PathToUtf8(dir_), {}).name, "");
    EXPECT_TRUE(fs::exists(dir_ / kJournalName));
  }
  // Its window gone, it is recovered.
  const Recovery r = RecoverJournal(PathToUtf8(dir_), {});
  EXPECT_EQ(r.name, NameAt(1700000000));
  EXPECT_EQ(r.problem, "");
  EXPECT_FALSE(fs::exists(dir_ / kJournalName));
}

}  // namespace
}  // namespace quillimo
