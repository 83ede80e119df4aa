#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "script/script.h"
#include "script/utf8.h"
#include "tests/unit/test_support.h"

namespace quillimo {
namespace {

namespace fs = std::filesystem;

ScriptEntry MouseEntry(std::string message, int64_t x, int64_t y, int64_t delay) {
  return ScriptEntry{"EM", std::move(message), x, y, "", delay, {}, {}};
}
ScriptEntry KeyEntry(std::string message, int64_t code, std::string name, int64_t delay) {
  return ScriptEntry{"EK", std::move(message), code, 0, std::move(name), delay, {}, {}};
}

// ------------------------------------------------------------------ writing

TEST(WriteScriptTest, TwoEntriesInTheRecorderLayout) {
  const std::vector<ScriptEntry> entries = {MouseEntry("mouse left down", 512, 384, 0),
                                            MouseEntry("mouse left up", 512, 384, 96)};
  EXPECT_EQ(WriteScriptText(entries),
            "[\n"
            " [\"EM\", \"mouse left down\", [512, 384], 0], \n"
            " [\"EM\", \"mouse left up\", [512, 384], 96]\n"
            "]");
}

TEST(WriteScriptTest, EmptyAndSingleEntry) {
  EXPECT_EQ(WriteScriptText({}), "[]");
  EXPECT_EQ(WriteScriptText({}, "\r\n"), "[]");
  EXPECT_EQ(WriteScriptText({MouseEntry("mouse right up", -5, 0, 7)}),
            "[\n [\"EM\", \"mouse right up\", [-5, 0], 7]\n]");
}

TEST(WriteScriptTest, KeyEntryCarriesTheNameInsteadOfB) {
  ScriptEntry k = KeyEntry("key down", 65, "A", 12);
  k.b = 99;  // not written for a key entry
  ScriptEntry other{"EX", "key down", 1, 2, "ignored", 3, {}, {}};
  EXPECT_EQ(WriteScriptText({k, other}),
            "[\n"
            " [\"EK\", \"key down\", [65, \"A\"], 12], \n"
            " [\"EX\", \"key down\", [1, 2], 3]\n"
            "]");
}

TEST(WriteScriptTest, APhysicalKeysScanCodeIsDataElementTwo) {
  ScriptEntry w = KeyEntry("key down", 87, "W", 20);
  w.scan = 17;
  ScriptEntry moved{"ER", "mouse move relative", -3, 14, "", 10, {}, {}};
  EXPECT_EQ(WriteScriptText({w, moved}),
            "[\n"
            " [\"EK\", \"key down\", [87, \"W\", 17], 20], \n"
            " [\"ER\", \"mouse move relative\", [-3, 14], 10]\n"
            "]");
}

TEST(ParseScriptTest, ScanCodesAndRelativeMotionAreReadAndNeverFaults) {
  const Script s = ParseScript(R"([["EK", "key down", [87, "W", 17], 20],
      ["EK", "key up", [39, "Right", 57421], 0], ["EK", "key up", [65, "A", 0], 0],
      ["EK", "key up", [65, "A", 57856], 0], ["EK", "key up", [65, "A", "17"], 0],
      ["EK", "key up", [65, "A", 17.5], 0], ["ER", "mouse move relative", [-3, 14], 10],
      ["ER", "anything", [2147483647, -2147483648], 0], ["ER", "x", [1, 2.5], 0],
      ["ER", "x", [1], 0], ["ER", "x", 5, 0], ["ER", "x", [2147483648, 0], 0]])",
                               "p.txt");
  ASSERT_EQ(s.size(), 12u);
  EXPECT_TRUE(s.faults.empty());
  const int32_t scans[] = {17, 0xE04D, 0, 0, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.entries[i].scan, scans[i]) << i;
  EXPECT_EQ(s.entries[6].kind, EntryKind::kRelative);
  EXPECT_EQ((std::pair{s.entries[6].a, s.entries[6].b}), (std::pair{-3, 14}));
  EXPECT_EQ(s.entries[6].delay_ms, 10);
  EXPECT_EQ(s.entries[7].kind, EntryKind::kRelative);
  for (int i = 8; i < 12; ++i) EXPECT_EQ(s.entries[i].kind, EntryKind::kOther) << i;
}

TEST(WriteScriptTest, CrLfLineEndings) {
  EXPECT_EQ(
      WriteScriptText(
          {KeyEntry("key down", 160, "Lshift", 0), KeyEntry("key up", 160, "Lshift", 80)}, "\r\n"),
      "[\r\n"
      " [\"EK\", \"key down\", [160, \"Lshift\"], 0], \r\n"
      " [\"EK\", \"key up\", [160, \"Lshift\"], 80]\r\n"
      "]");
}

TEST(WriteScriptTest, LargeIntegers) {
  EXPECT_EQ(WriteScriptText({MouseEntry("m", INT64_MIN, INT64_MAX, -1)}),
            "[\n [\"EM\", \"m\", [-9223372036854775808, 9223372036854775807], -1]\n]");
}

TEST(WriteScriptTest, StringsArePureAsciiJson) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain ~ text", "\"plain ~ text\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x01\x1f\x7f", 3) + std::string(1, '\0'), "\"\\u0001\\u001f\\u007f\\u0000\""},
      {"\xc3\xa9", "\"\\u00e9\""},                         // é
      {"\xe4\xb8\xad\xef\xbf\xbd", "\"\\u4e2d\\ufffd\""},  // 中 and a real U+FFFD
      {"\xf0\x9f\x98\x80", "\"\\ud83d\\ude00\""},          // U+1F600: surrogate pair
      {"\xf4\x8f\xbf\xbf", "\"\\udbff\\udfff\""},          // U+10FFFF
      // Invalid UTF-8: each broken piece is one U+FFFD, the next character survives.
      {"a\xff"
       "b",
       "\"a\\ufffdb\""},
      {"\xe4\xb8"
       "A",
       "\"\\ufffdA\""},                                          // cut short
      {"\xc0\x80", "\"\\ufffd\\ufffd\""},                        // overlong NUL
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},             // encoded surrogate
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // beyond U+10FFFF
      {"\xe4", "\"\\ufffd\""},                                   // cut at the end
  };
  for (const Case& c : cases) {
    const std::string text = WriteScriptText({KeyEntry("key up", 1, c.in, 0)});
    EXPECT_EQ(text, "[\n [\"EK\", \"key up\", [1, " + c.out + "], 0]\n]") << c.out;
    for (unsigned char ch : text) EXPECT_TRUE((ch >= 0x20 && ch <= 0x7e) || ch == '\n') << c.out;
  }
  // Kind and message are escaped the same way.
  EXPECT_EQ(WriteScriptText({{"E\"M", "\xc3\xa9", 1, 2, "", 3, {}, {}}}),
            "[\n [\"E\\\"M\", \"\\u00e9\", [1, 2], 3]\n]");
}

// ------------------------------------------------------------------ reading

struct Expected {
  EntryKind kind;
  Message message;
  int32_t a;
  int32_t b;
  double delay;
};

void ExpectEntries(const Script& script, const std::vector<Expected>& want,
                   const std::string& what) {
  ASSERT_EQ(script.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    const ReplayEntry& e = script.entries[i];
    SCOPED_TRACE(what + ", entry " + std::to_string(i + 1));
    EXPECT_EQ(e.kind, want[i].kind);
    EXPECT_EQ(e.message, want[i].message);
    EXPECT_EQ(e.a, want[i].a);
    EXPECT_EQ(e.b, want[i].b);
    EXPECT_EQ(e.delay_ms, want[i].delay);
    EXPECT_EQ(e.fault_stage, FaultStage::kNone);
    EXPECT_EQ(e.fault, nullptr);
  }
  EXPECT_TRUE(script.faults.empty()) << what;
}

constexpr auto kMouse = EntryKind::kMouse;
constexpr auto kKey = EntryKind::kKey;
constexpr auto kOther = EntryKind::kOther;

TEST(ParseScriptTest, AcceptsAnyLayoutAndOddEntries) {
  struct Case {
    std::string what;
    std::string text;
    std::vector<Expected> want;
  };
  const std::vector<Expected> two = {{kMouse, Message::kMouseLeftDown, 512, 384, 0},
                                     {kKey, Message::kKeyUp, 65, 0, 96}};
  const std::vector<Case> cases = {
      {"empty list", "[]", {}},
      {"empty list with blanks", " \r\n[ \t]\n", {}},
      {"recorder layout",
       "[\n [\"EM\", \"mouse left down\", [512, 384], 0], \n [\"EK\", \"key up\", [65, \"A\"], "
       "96]\n]",
       two},
      {"one line", R"([["EM","mouse left down",[512,384],0],["EK","key up",[65,"A"],96]])", two},
      {"pretty",
       "[\n  [\n    \"EM\",\n    \"mouse left down\",\n    [\n      512,\n      384\n    ],\n"
       "    0\n  ],\n  [\"EK\",\n   \"key up\", [65,\n \"A\"], 96\n  ]\n]\n",
       two},
      {"CR LF",
       "[\r\n [\"EM\", \"mouse left down\", [512, 384], 0], \r\n [\"EK\", \"key up\", [65, \"A\"], "
       "96]\r\n]\r\n",
       two},
      {"byte order mark",
       "\xef\xbb\xbf[[\"EM\", \"mouse left down\", [512, 384], 0], "
       "[\"EK\", \"key up\", [65, \"A\"], 96]]",
       two},
      {"extra elements",
       R"([["EM", "mouse left down", [512, 384], 0, "x", {"k": [1, {"z": null}]}, [[[]]], -1e308],
           ["EK", "key up", [65, "A", 3, [4]], 96, 123456789012345678901234567890]])",
       two},
      {"all messages",
       R"([["EM", "mouse left down", [1, 2], 0], ["EM", "mouse left up", [1, 2], 0],
           ["EM", "mouse right down", [1, 2], 0], ["EM", "mouse right up", [1, 2], 0],
           ["EK", "key down", [1], 0], ["EK", "key up", [1], 0],
           ["EM", "mouse middle down", [1, 2], 0], ["EK", "Key Up", [1], 0]])",
       {{kMouse, Message::kMouseLeftDown, 1, 2, 0},
        {kMouse, Message::kMouseLeftUp, 1, 2, 0},
        {kMouse, Message::kMouseRightDown, 1, 2, 0},
        {kMouse, Message::kMouseRightUp, 1, 2, 0},
        {kKey, Message::kKeyDown, 1, 0, 0},
        {kKey, Message::kKeyUp, 1, 0, 0},
        {kMouse, Message::kMouseMiddleDown, 1, 2, 0},
        {kKey, Message::kOther, 1, 0, 0}}},
      {"delays",
       R"([["EM", "mouse left up", [0, 0], 250.5], ["EM", "mouse left up", [0, 0], -40],
           ["EM", "mouse left up", [0, 0], 1e3], ["EM", "mouse left up", [0, 0], 2147483647],
           ["EM", "mouse left up", [0, 0], -1e300], ["EM", "mouse left up", [0, 0], 0.001]])",
       {{kMouse, Message::kMouseLeftUp, 0, 0, 250.5},
        {kMouse, Message::kMouseLeftUp, 0, 0, -40},
        {kMouse, Message::kMouseLeftUp, 0, 0, 1000},
        {kMouse, Message::kMouseLeftUp, 0, 0, 2147483647},
        {kMouse, Message::kMouseLeftUp, 0, 0, -1e300},
        {kMouse, Message::kMouseLeftUp, 0, 0, 0.001}}},
      {"other kinds need nothing but the delay",
       R"([["XX", "mouse left down", [1, 2], 500], ["em", "mouse left down", "x", 1],
           ["EK ", "key down", {}, 2], [1, "key down", [], 3], [null, null, null, 4],
           [["EM"], {"EM": 1}, [1, 2], 5], [true, 1, 2, 6]])",
       {{kOther, Message::kMouseLeftDown, 0, 0, 500},
        {kOther, Message::kMouseLeftDown, 0, 0, 1},
        {kOther, Message::kKeyDown, 0, 0, 2},
        {kOther, Message::kKeyDown, 0, 0, 3},
        {kOther, Message::kOther, 0, 0, 4},
        {kOther, Message::kOther, 0, 0, 5},
        {kOther, Message::kOther, 0, 0, 6}}},
      {"non-string messages",
       R"([["EM", 5, [1, 2], 0], ["EK", ["key down"], [7], 0], ["EM", null, [1, 2], 0]])",
       {{kMouse, Message::kOther, 1, 2, 0},
        {kKey, Message::kOther, 7, 0, 0},
        {kMouse, Message::kOther, 1, 2, 0}}},
      {"coordinate limits and extra data",
       R"([["EM", "mouse left down", [-2147483648, 2147483647, 9, "z"], 0]])",
       {{kMouse, Message::kMouseLeftDown, -2147483648, 2147483647, 0}}},
      {"key codes",
       R"([["EK", "key down", [65.0, "A"], 0], ["EK", "key down", [0], 0],
           ["EK", "key down", [255, 5], 0], ["EK", "key down", [2.55e2], 0],
           ["EK", "key down", [-0.0], 0]])",
       {{kKey, Message::kKeyDown, 65, 0, 0},
        {kKey, Message::kKeyDown, 0, 0, 0},
        {kKey, Message::kKeyDown, 255, 0, 0},
        {kKey, Message::kKeyDown, 255, 0, 0},
        {kKey, Message::kKeyDown, 0, 0, 0}}},
      {"strings with escapes",
       R"([["\u0045M", "mouse\u0020left down", [1, 2], 0], ["E\u004b", "key up", [3, "\ud83d\ude00"], 0]])",
       {{kMouse, Message::kMouseLeftDown, 1, 2, 0}, {kKey, Message::kKeyUp, 3, 0, 0}}},
  };
  for (const Case& c : cases) ExpectEntries(ParseScript(c.text, "s.txt"), c.want, c.what);
}

// A faulty entry keeps its fault for replay instead of failing the read.
TEST(ParseScriptTest, FaultyEntriesKeepTheirFault) {
  struct Case {
    std::string entry;
    FaultStage stage;
    std::string fault;  // after "s.txt: entry 2"
  };
  constexpr auto kDelay = FaultStage::kDelay;
  constexpr auto kReplay = FaultStage::kReplay;
  const std::string too_large = ": delay (element 3) is too large";
  const std::string not_number = ": delay (element 3) is not a number";
  const std::vector<Case> cases = {
      {"5", kDelay, " is not a list"},
      {"\"EM\"", kDelay, " is not a list"},
      {"null", kDelay, " is not a list"},
      {R"({"EM": [1, 2]})", kDelay, " is not a list"},
      {"[]", kDelay, " has fewer than 4 elements"},
      {R"(["EM", "mouse left down", [1, 2]])", kDelay, " has fewer than 4 elements"},
      {R"(["XX", "x", [1, 2]])", kDelay, " has fewer than 4 elements"},
      {R"(["EM", "mouse left down", [1, 2], "5"])", kDelay, not_number},
      {R"(["EM", "mouse left down", [1, 2], true])", kDelay, not_number},
      {R"(["EM", "mouse left down", [1, 2], null])", kDelay, not_number},
      {R"(["EM", "mouse left down", [1, 2], [5]])", kDelay, not_number},
      {R"(["XX", "mouse left down", [1, 2], {"ms": 5}])", kDelay, not_number},
      {R"(["EM", "mouse left down", [1, 2], 2147483648])", kDelay, too_large},
      {R"(["EM", "mouse left down", [1, 2], 2147483647.5])", kDelay, too_large},
      {R"(["EM", "mouse left down", [1, 2], 1e10])", kDelay, too_large},
      {R"(["EM", "mouse left down", [1, 2], 1.7e308])", kDelay, too_large},
      {R"(["EM", "mouse left down", [1, 2], 18446744073709551615])", kDelay, too_large},
      {R"(["EM", "mouse left down", [1, 2], 99999999999999999999])", kDelay, too_large},
      // A delay fault wins over an earlier replay fault: the pause comes first.
      {R"(["EM", "mouse left down", "x", "y"])", kDelay, not_number},
      {R"(["EK", "key down", [1.5], 1e12])", kDelay, too_large},
      {R"(["EM", "mouse left down", "1, 2", 0])", kReplay, ": data (element 2) is not a list"},
      {R"(["EM", "mouse left down", null, 0])", kReplay, ": data (element 2) is not a list"},
      {R"(["EK", "key down", {"vk": 65}, 0])", kReplay, ": data (element 2) is not a list"},
      {R"(["EK", "key up", 65, 0])", kReplay, ": data (element 2) is not a list"},
      {R"(["EM", "mouse left down", [], 0])", kReplay, ": data needs 2 elements"},
      {R"(["EM", "mouse move", [1], 0])", kReplay, ": data needs 2 elements"},
      {R"(["EM", "mouse left down", [5.0, 1], 0])", kReplay, ": data element 0 is not an integer"},
      {R"(["EM", "mouse left down", [5.5, 1], 0])", kReplay, ": data element 0 is not an integer"},
      {R"(["EM", "mouse left down", ["5", 1], 0])", kReplay, ": data element 0 is not an integer"},
      {R"(["EM", "mouse left down", [true, 1], 0])", kReplay, ": data element 0 is not an integer"},
      {R"(["EM", "mouse left down", [[5], 1], 0])", kReplay, ": data element 0 is not an integer"},
      {R"(["EM", "mouse left down", [1, 2e0], 0])", kReplay, ": data element 1 is not an integer"},
      {R"(["EM", "mouse left down", [1, null], 0])", kReplay, ": data element 1 is not an integer"},
      {R"(["EM", "mouse left down", [5.5], 0])", kReplay, ": data element 0 is not an integer"},
      {R"(["EM", "mouse left down", [1.5, 2.5], 0])", kReplay,
       ": data element 0 is not an integer"},
      {R"(["EM", "mouse left down", [2147483648, 0], 0])", kReplay,
       ": data element 0 is out of range for a screen coordinate"},
      {R"(["EM", "mouse left down", [1, -2147483649], 0])", kReplay,
       ": data element 1 is out of range for a screen coordinate"},
      {R"(["EM", "mouse left down", [1, 18446744073709551615], 0])", kReplay,
       ": data element 1 is out of range for a screen coordinate"},
      {R"(["EM", "mouse left down", [-99999999999999999999, 0], 0])", kReplay,
       ": data element 0 is out of range for a screen coordinate"},
      {R"(["EM", "mouse left down", [1, "y"], 0])", kReplay, ": data element 1 is not an integer"},
      {R"(["EK", "key down", [], 0])", kReplay, ": data needs 1 element"},
      {R"(["EK", "key down", ["A", 65], 0])", kReplay, ": data element 0 is not a number"},
      {R"(["EK", "key down", [false], 0])", kReplay, ": data element 0 is not a number"},
      {R"(["EK", "key down", [{}], 0])", kReplay, ": data element 0 is not a number"},
      {R"(["EK", "key down", [256], 0])", kReplay,
       ": data element 0 is not a virtual-key code (0-255)"},
      {R"(["EK", "key down", [-1], 0])", kReplay,
       ": data element 0 is not a virtual-key code (0-255)"},
      {R"(["EK", "key down", [65.5], 0])", kReplay,
       ": data element 0 is not a virtual-key code (0-255)"},
      {R"(["EK", "key down", [1e300], 0])", kReplay,
       ": data element 0 is not a virtual-key code (0-255)"},
      {R"(["EK", "key down", [99999999999999999999], 0])", kReplay,
       ": data element 0 is not a virtual-key code (0-255)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const Script s = ParseScript(
        "[[\"EM\", \"mouse left down\", [1, 2], 0],\n " + c.entry + ",\n [\"XX\", 0, 0, 1]]",
        "s.txt");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s.entries[0].fault, nullptr);
    EXPECT_EQ(s.entries[2].fault, nullptr);
    const ReplayEntry& e = s.entries[1];
    ASSERT_NE(e.fault, nullptr);
    EXPECT_EQ(*e.fault, "s.txt: entry 2" + c.fault);
    EXPECT_EQ(e.fault_stage, c.stage);
    ASSERT_EQ(s.faults.size(), 1u);
    const FaultStage other = c.stage == kDelay ? kReplay : kDelay;
    EXPECT_NO_THROW(CheckEntry(e, other));
    EXPECT_NO_THROW(CheckEntry(e, FaultStage::kNone));
    try {
      CheckEntry(e, c.stage);
      ADD_FAILURE() << "no throw";
    } catch (const ScriptError& err) {
      EXPECT_STREQ(err.what(), e.fault->c_str());
    }
  }
}

// The script hands out pointers into its fault list: they must survive the
// list growing and the script being moved.
TEST(ParseScriptTest, ManyFaultsStayWithTheirEntries) {
  std::string text = "[";
  for (int i = 0; i < 3000; ++i) {
    if (i > 0) text += ",";
    text += i % 3 == 0 ? "[\"EK\", \"key down\", [" + std::to_string(300 + i) + "], 0]"
                       : "[\"EM\", \"mouse left up\", [" + std::to_string(i) + ", 0], 1]";
  }
  text += "]";
  Script moved = ParseScript(text, "many.txt");
  const Script s = std::move(moved);
  ASSERT_EQ(s.size(), 3000u);
  EXPECT_EQ(s.faults.size(), 1000u);
  for (int i = 0; i < 3000; ++i) {
    const ReplayEntry& e = s.entries[i];
    if (i % 3 == 0) {
      ASSERT_NE(e.fault, nullptr);
      EXPECT_EQ(*e.fault, "many.txt: entry " + std::to_string(i + 1) +
                              ": data element 0 is not a virtual-key code (0-255)");
    } else {
      EXPECT_EQ(e.fault, nullptr);
      EXPECT_EQ(e.a, i);
    }
  }
}

std::string ErrorOf(std::string_view text) {
  try {
    ParseScript(text, "bad.txt");
  } catch (const ScriptError& e) {
    return e.what();
  }
  return "no error";
}

TEST(ParseScriptTest, TopLevelMustBeAList) {
  for (const char* text : {"5", "-1.5", "true", "false", "null", "\"[]\"", "{}",
                           R"({"entries": [["EM", "mouse left down", [1, 2], 0]]})"}) {
    EXPECT_EQ(ErrorOf(text), "bad.txt: not a list of script entries") << text;
  }
}

TEST(ParseScriptTest, TextThatIsNotJsonGivesLineAndColumn) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {" \n ",
       "bad.txt: line 2, column 2: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      {"[",
       "bad.txt: line 1, column 2: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      {"[\n [\"EM\", \"mouse left down\", [1, 2], 0], \n [\"EK\" \"key up\", [65, \"A\"], 1]\n]",
       "bad.txt: line 3, column 15: syntax error while parsing array - unexpected string literal; "
       "expected ']'"},
      {"[\r\n [\"EM\", \"\xc3\xa9\xc3\xa9\", [1, 2], tru]\r\n]",
       "bad.txt: line 2, column 26: syntax error while parsing value - invalid literal; last "
       "read: '2], tru]'"},
      {"[[\"EM\", \"mouse left down\", [1, 2], 0],]",
       "bad.txt: line 1, column 39: syntax error while parsing value - unexpected ']'; expected "
       "'[', '{', or a literal"},
      {"[] []",
       "bad.txt: line 1, column 4: syntax error while parsing value - unexpected '['; "
       "expected end of input"},
      {"[[\"EM\", \"a\tb\", [1, 2], 0]]",
       "bad.txt: line 1, column 11: syntax error while parsing value - invalid string: control "
       "character U+0009 (HT) must be escaped to \\u0009 or \\t; last read: '\"a<U+0009>'"},
      // Beyond the range of a double: the parser refuses to round to infinity.
      {"[[\"EM\", \"mouse left down\", [1, 2], 1e400]]",
       "bad.txt: line 1, column 36: number overflow parsing '1e400'"},
      {"[1, -1e999]", "bad.txt: line 1, column 5: number overflow parsing '-1e999'"},
      {"[1.]",
       "bad.txt: line 1, column 4: syntax error while parsing value - invalid number; "
       "expected digit after '.'; last read: '1.]'"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text), c.error) << c.text;
}

TEST(ParseScriptTest, InvalidUtf8IsRefused) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"[[\"EK\", \"key down\", [65, \"\xff\"], 0]]", "bad.txt: line 1, column 27: invalid UTF-8"},
      {"[\n [\"EK\", \"key down\", [65, \"\xc3\xa9\xe4\xb8\"], 0]]",
       "bad.txt: line 2, column 28: invalid UTF-8"},                       // cut short
      {"[\"\xc0\xaf\"]", "bad.txt: line 1, column 3: invalid UTF-8"},      // overlong
      {"[\"\xed\xa0\x80\"]", "bad.txt: line 1, column 3: invalid UTF-8"},  // surrogate
      {"[\"\xf4\x90\x80\x80\"]", "bad.txt: line 1, column 3: invalid UTF-8"},
      {"[] \x80", "bad.txt: line 1, column 4: invalid UTF-8"},  // outside any string
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text), c.error);
  // Valid multi-byte text outside printable ASCII is fine.
  EXPECT_EQ(ParseScript("[[\"EK\", \"key down\", [65, \"\xf0\x9f\x98\x80\xe4\xb8\xad\"], 0]]", "ok")
                .size(),
            1u);
}

TEST(DisplayableUtf8Test, MalformedSequencesBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(DisplayableUtf8("0314_0905.txt"), "0314_0905.txt");
  EXPECT_EQ(DisplayableUtf8("\xe6\xb5\x8b\xe8\xaf\x95.txt"), "\xe6\xb5\x8b\xe8\xaf\x95.txt");
  EXPECT_EQ(DisplayableUtf8("caf\xe9.txt"), "caf" + r + ".txt");  // Latin-1
  EXPECT_EQ(DisplayableUtf8("\xff\xfe.txt"), r + r + ".txt");     // one each
  EXPECT_EQ(DisplayableUtf8("a\xe6\xb5.txt"), "a" + r + ".txt");  // cut short
  EXPECT_EQ(DisplayableUtf8("\xed\xa0\x80x"), r + r + r + "x");   // a surrogate
}

TEST(PrintableTextTest, ControlCharactersAndStrayBytesAreEscaped) {
  const struct {
    std::string text, printed;
  } cases[] = {
      {"/home/u/scripts/0314_0905.txt", "/home/u/scripts/0314_0905.txt"},
      {"C:\\Users\\u\\scripts\\a.txt", "C:\\Users\\u\\scripts\\a.txt"},
      {"\xe6\xb5\x8b\xe8\xaf\x95 caf\xc3\xa9.txt", "\xe6\xb5\x8b\xe8\xaf\x95 caf\xc3\xa9.txt"},
      // A title-setting sequence and a colour, a line break, a tab, DEL.
      {"\x1b]0;owned\x07\x1b[31m.txt", "\\x1b]0;owned\\x07\\x1b[31m.txt"},
      {"a\nb\r\tc\x7f", "a\\x0ab\\x0d\\x09c\\x7f"},
      // C1 controls: CSI as UTF-8 (U+009B) and as a lone byte.
      {"x\xc2\x9b"
       "31m",
       "x\\u009b31m"},
      {"x\x9b"
       "31m",
       "x\\x9b31m"},
      {"caf\xe9\xff.txt", "caf\\xe9\\xff.txt"},
      // U+00A0 is the first character after the C1 range.
      {"\xc2\xa0", "\xc2\xa0"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.text), c.printed) << c.printed;
}

// The parser and the reader are both iterative: no nesting depth can exhaust
// the stack.
TEST(ParseScriptTest, DeepNestingDoesNotCrash) {
  constexpr size_t kDepth = 200000;
  const std::string open(kDepth, '['), close(kDepth, ']');
  std::string objects;
  for (size_t i = 0; i < kDepth; ++i) objects += "{\"a\":";
  objects += "1" + std::string(kDepth, '}');

  EXPECT_EQ(ErrorOf(open),
            "bad.txt: line 1, column 200001: syntax error while parsing value - unexpected end "
            "of input; expected '[', '{', or a literal");
  EXPECT_EQ(ErrorOf(objects), "bad.txt: not a list of script entries");

  Script s = ParseScript(open + close, "deep.txt");
  ASSERT_EQ(s.size(), 1u);
  ASSERT_NE(s.entries[0].fault, nullptr);
  EXPECT_EQ(*s.entries[0].fault, "deep.txt: entry 1 has fewer than 4 elements");

  s = ParseScript("[" + objects + "]", "deep.txt");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(*s.entries[0].fault, "deep.txt: entry 1 is not a list");

  const std::string tail = ", [\"EK\", \"key up\", [9], 4]]";
  s = ParseScript(
      "[[\"EM\", \"mouse left down\", [1, 2], 3, " + open + close + ", " + objects + "]" + tail,
      "deep.txt");
  ExpectEntries(s, {{kMouse, Message::kMouseLeftDown, 1, 2, 3}, {kKey, Message::kKeyUp, 9, 0, 4}},
                "deep extra elements");

  s = ParseScript("[[\"EM\", \"mouse left down\", [" + open + close + ", 2], 3]" + tail,
                  "deep.txt");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(*s.entries[0].fault, "deep.txt: entry 1: data element 0 is not an integer");
  EXPECT_EQ(s.entries[1].a, 9);

  s = ParseScript("[[\"EM\", \"mouse left down\", [1, 2], " + objects + "]" + tail, "deep.txt");
  EXPECT_EQ(*s.entries[0].fault, "deep.txt: entry 1: delay (element 3) is not a number");
  EXPECT_EQ(s.entries[1].delay_ms, 4);
}

// ------------------------------------------------------------------ files

class ScriptFileTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name, std::string_view content) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary).write(content.data(), content.size());
    return path;
  }
  std::string error_of(const std::string& path) {
    try {
      ReadScript(path);
    } catch (const ScriptError& e) {
      return e.what();
    }
    return "no error";
  }

  ScopedTempDir temp_;
  fs::path dir_ = temp_.path();
};

TEST_F(ScriptFileTest, HardErrorsNameTheFile) {
  const std::string missing = (dir_ / "missing.txt").string();
  EXPECT_EQ(error_of(missing), missing + ": cannot read: " + std::strerror(ENOENT));

  const std::string folder = dir_.string();
  EXPECT_EQ(error_of(folder), folder + ": not a script file (a folder)");

  const std::string empty = file("empty.txt", "");
  EXPECT_EQ(error_of(empty), empty + ": the file is empty");

  const std::string binary = file("binary.txt", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  EXPECT_EQ(error_of(binary), binary + ": line 1, column 1: invalid UTF-8");

  const std::string not_json = file("words.txt", "[\n  click at 5, 5\n]\n");
  EXPECT_EQ(error_of(not_json), not_json +
                                    ": line 2, column 3: syntax error while parsing value - "
                                    "invalid literal; last read: '[<U+000A>  c'");

  const std::string object = file("object.txt", "{\"a\": 1}");
  EXPECT_EQ(error_of(object), object + ": not a list of script entries");
}

TEST(WheelAmountTest, WrittenAsDataElementTwoAndReadBackOnlyForWheels) {
  ScriptEntry wheel = MouseEntry("mouse wheel", 5, 6, 20);
  wheel.amount = -240;
  ScriptEntry hwheel = MouseEntry("mouse hwheel", 7, 8, 0);
  hwheel.amount = 30;
  const std::string text = WriteScriptText({wheel, hwheel, MouseEntry("mouse wheel", 1, 2, 0)});
  EXPECT_EQ(text,
            "[\n [\"EM\", \"mouse wheel\", [5, 6, -240], 20], \n"
            " [\"EM\", \"mouse hwheel\", [7, 8, 30], 0], \n"
            " [\"EM\", \"mouse wheel\", [1, 2], 0]\n]");
  const Script read = ParseScript(text.substr(0, text.size() - 2) +
                                      ", \n [\"EM\", \"mouse wheel\", [1, 2, 1.5], 0], [\"EM\", "
                                      "\"mouse wheel\", [1, 2, \"x\"], 0],"
                                      " [\"EM\", \"mouse left down\", [1, 2, 120], 0],"
                                      " [\"EM\", \"mouse wheel\", [1, 2, 99999999999], 0]\n]",
                                  "w.txt");
  ASSERT_EQ(read.size(), 7u);
  const std::vector<int32_t> amounts = {-240, 30, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < amounts.size(); ++i) {
    EXPECT_EQ(read.entries[i].amount, amounts[i]) << i;
    EXPECT_EQ(read.entries[i].fault, nullptr) << "element 2 is never a fault: " << i;
  }
  EXPECT_EQ(read.entries[1].message, Message::kMouseHWheel);
}

TEST_F(ScriptFileTest, WriteThenReadRoundTrip) {
  const std::vector<ScriptEntry> entries = {
      MouseEntry("mouse left down", 512, 384, 0),
      MouseEntry("mouse left up", -1920, 2147483647, 96),
      KeyEntry("key down", 160, "Lshift", 3),
      KeyEntry("key up", 255, "\xc3\x9c\"\\\n\xf0\x9f\x98\x80", 2147483647),
      MouseEntry("mouse right down", -2147483648, 0, -12),
      MouseEntry("mouse right up", 7, 8, 1),
      MouseEntry("mouse wheel", 1, 1, 0),
      KeyEntry("key up", 0, "", 5),
      {"XX", "\xe4\xb8\xad", 1, 2, "", 40, {}, {}},
  };
  const std::vector<Expected> want = {
      {kMouse, Message::kMouseLeftDown, 512, 384, 0},
      {kMouse, Message::kMouseLeftUp, -1920, 2147483647, 96},
      {kKey, Message::kKeyDown, 160, 0, 3},
      {kKey, Message::kKeyUp, 255, 0, 2147483647},
      {kMouse, Message::kMouseRightDown, -2147483648, 0, -12},
      {kMouse, Message::kMouseRightUp, 7, 8, 1},
      {kMouse, Message::kMouseWheel, 1, 1, 0},
      {kKey, Message::kKeyUp, 0, 0, 5},
      {kOther, Message::kOther, 0, 0, 40},
  };
  for (const char* newline : {"\n", "\r\n"}) {
    const std::string path = file("round.txt", WriteScriptText(entries, newline));
    ExpectEntries(ReadScript(path), want, newline);
  }
  ExpectEntries(ReadScript(file("none.txt", WriteScriptText({}))), {}, "empty");
}

}  // namespace
}  // namespace quillimo
