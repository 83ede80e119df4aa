#include "session/hotkeys.h"

#include <gtest/gtest.h>

namespace quillimo {
namespace {

TEST(HotkeysTest, KeysAreF3ToF12) {
  ASSERT_EQ(KEYS.size(), 10u);
  EXPECT_EQ(KEYS[kDefaultStartChoice], "F8");
  EXPECT_EQ(KEYS[kDefaultStopChoice], "F12");
  EXPECT_EQ(kFirstHotkeyCode + kDefaultStartChoice, 119);
  EXPECT_EQ(kFirstHotkeyCode + kDefaultStopChoice, 123);
}

TEST(HotkeysTest, KeepApartWrapsRound) {
  EXPECT_EQ(KeepApart(5, 9), 5);
  EXPECT_EQ(KeepApart(5, 5), 6);  // stop chosen F8 while start is F8: F9 (120)
  EXPECT_EQ(KeepApart(9, 9), 0);  // F12 onto F12 wraps to F3 (114)
  EXPECT_EQ(kFirstHotkeyCode + KeepApart(5, 5), 120);
  // With a record key too: each of the three stays apart from the others.
  EXPECT_EQ(KeepApart(5, 5, 6), 7);  // start onto stop, record key next
  EXPECT_EQ(KeepApart(8, 9, 8), 0);  // onto the record key, stop after it
  EXPECT_EQ(KeepApart(3, 9, 5), 3);
  EXPECT_EQ(KeepApart(-1, 9, 5), -1);  // no record key stays none
}

TEST(HotkeysTest, TypedRepeatCount) {
  const std::pair<const char*, std::optional<int>> table[] = {
      {"3", 3},
      {"0", 0},
      {"1000", 1000},
      {"1001", 1000},
      {"+7", 7},
      {"-5", 0},
      {"99999999999999999999", 1000},
      {"-99999999999999999999", 0},
      {"", std::nullopt},
      {"x", std::nullopt},
      {"3x", std::nullopt},
      {" 3", 3},
      {"3 ", std::nullopt},
      {"2.5", std::nullopt},
      {"+", std::nullopt},
  };
  for (const auto& [text, count] : table) EXPECT_EQ(TypedRepeatCount(text), count) << text;
}

TEST(HotkeysTest, ActionOfARelease) {
  struct Case {
    int vk;
    const char* start;
    const char* stop;
    HotkeyAction action;
  } cases[] = {
      {119, "119", "123", HotkeyAction::kStart},
      {123, "119", "123", HotkeyAction::kStop},
      {120, "119", "123", HotkeyAction::kNone},
      {119, " 119 ", "123", HotkeyAction::kStart},
      {119, "+119", "123", HotkeyAction::kStart},
      // A field that holds no whole number makes its key do nothing.
      {119, "", "123", HotkeyAction::kNone},
      {119, "11 9", "123", HotkeyAction::kNone},
      {119, "119.0", "123", HotkeyAction::kNone},
      {123, "abc", "123", HotkeyAction::kStop},
      {123, "119", "99999999999999999999", HotkeyAction::kNone},
      // Start is tested first when both fields hold the same code.
      {65, "65", "65", HotkeyAction::kStart},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HotkeyActionFor(c.vk, c.start, c.stop), c.action)
        << c.vk << " " << c.start << " " << c.stop;
}

}  // namespace
}  // namespace quillimo
