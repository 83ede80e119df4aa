#include <aclapi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "script/save.h"
#include "script/script.h"
#include "tests/unit/test_support.h"

namespace quillimo {
namespace {

namespace fs = std::filesystem;

class SaveWin32Test : public testing::Test {
 protected:
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  size_t Count() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
  ScopedTempDir temp_;
  fs::path dir_ = temp_.path();
};

// The SID of the user this process runs as.
std::vector<unsigned char> CurrentUser() {
  HANDLE token;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
  CloseHandle(token);
  return user;
}

TEST_F(SaveWin32Test, WritesTheBytesAsGivenReadableByTheUserOnly) {
  const fs::path path = dir_ / "0314_0905.txt";
  const std::string text = "[\r\n [\"EK\", \"key down\", [65, \"A\"], 0]\r\n]";
  SaveNewFile(path.string(), text);
  EXPECT_EQ(Read(path), text);  // no text-mode translation of the line ends
  EXPECT_EQ(Count(), 1u);       // no temporary left

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, &dacl, nullptr, &descriptor),
            ERROR_SUCCESS);
  // Every entry lets in this user or the system, nobody else. (Windows
  // keeps the one entry the save asks for; wine maps it to mode 0600 and
  // reads that back as the user plus SYSTEM.)
  ASSERT_NE(dacl, nullptr);
  ASSERT_GE(dacl->AceCount, 1);
  const auto user = CurrentUser();
  PSID user_sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
  bool user_in = false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    PSID sid = &allowed->SidStart;
    if (EqualSid(sid, user_sid)) {
      user_in = true;
    } else {
      EXPECT_TRUE(IsWellKnownSid(sid, WinLocalSystemSid)) << "entry " << i << " lets in another";
    }
  }
  EXPECT_TRUE(user_in);
  LocalFree(descriptor);
}

TEST_F(SaveWin32Test, NeverReplacesAnExistingFile) {
  const fs::path path = dir_ / "mine.txt";
  std::ofstream(path) << "precious";
  EXPECT_THROW(SaveNewFile(path.string(), "[]"), FileExistsError);
  EXPECT_EQ(Read(path), "precious");
  EXPECT_EQ(Count(), 1u);
}

TEST_F(SaveWin32Test, OfSavesRacingForOneNameExactlyOneLandsWhole) {
  const fs::path path = dir_ / "race.txt";
  constexpr int kThreads = 6;
  std::atomic<int> go = 0, saved = 0, refused = 0, winner = -1;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ++go;
      while (go < kThreads) std::this_thread::yield();
      try {
        SaveNewFile(path.string(), std::string(100000, static_cast<char>('a' + i)));
        ++saved;
        winner = i;
      } catch (const FileExistsError&) {
        ++refused;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(refused, kThreads - 1);
  ASSERT_GE(winner, 0);
  EXPECT_EQ(Read(path), std::string(100000, static_cast<char>('a' + winner)));
  EXPECT_EQ(Count(), 1u);
}

TEST_F(SaveWin32Test, MissingFolderFailsNamingTheFileAndLeavesNothing) {
  const std::string path = (dir_ / "nope" / "a.txt").string();
  try {
    SaveNewFile(path, "[]");
    FAIL() << "saved into a missing folder";
  } catch (const FileExistsError& e) {
    FAIL() << e.what();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  EXPECT_EQ(Count(), 0u);
}

TEST_F(SaveWin32Test, ScriptsAreWrittenWithCrLfAndReadBack) {
  EXPECT_STREQ(NativeNewline(), "\r\n");
  const std::vector<ScriptEntry> entries = {{"EM", "mouse left down", 512, 384, "", 0, {}, {}},
                                            {"EK", "key up", 65, 0, "A", 80, {}, {}}};
  const fs::path path = dir_ / "crlf.txt";
  SaveNewFile(path.string(), WriteScriptText(entries, NativeNewline()));
  const std::string text = Read(path);
  EXPECT_NE(text.find("], \r\n ["), std::string::npos) << text;
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    EXPECT_TRUE(at > 0 && text[at - 1] == '\r') << "bare LF at " << at;
  }
  const Script script = ReadScript(path.string());
  ASSERT_EQ(script.size(), 2u);
  EXPECT_EQ(script.entries[0].a, 512);
  EXPECT_EQ(script.entries[1].a, 65);
  EXPECT_EQ(script.entries[1].delay_ms, 80);
}

}  // namespace
}  // namespace quillimo
