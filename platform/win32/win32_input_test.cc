#include "platform/win32/win32_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillimo {
namespace {

std::vector<INPUT>& SentInputs() {
  static std::vector<INPUT> inputs;
  return inputs;
}

UINT Record(UINT count, INPUT* inputs, int size) {
  EXPECT_EQ(size, static_cast<int>(sizeof(INPUT)));
  SentInputs().insert(SentInputs().end(), inputs, inputs + count);
  return count;
}

// As Windows does for input it lets go nowhere.
UINT Refuse(UINT, INPUT*, int) {
  SetLastError(ERROR_ACCESS_DENIED);
  return 0;
}

TEST(Win32InputTest, MouseCallsGoOutAsMouseInputs) {
  const struct {
    uint32_t flags;
    int dx;
    int dy;
    uint32_t data;
  } table[] = {
      {MOUSEEVENTF_LEFTDOWN, 0, 0, 0},
      {MOUSEEVENTF_RIGHTUP, 0, 0, 0},
      {MOUSEEVENTF_XDOWN, 0, 0, XBUTTON2},
      {MOUSEEVENTF_WHEEL, 0, 0, static_cast<uint32_t>(-240)},
      {MOUSEEVENTF_HWHEEL, 0, 0, 60},
      // Relative motion: the counts as they are, negative ones too.
      {MOUSEEVENTF_MOVE, 5, -3, 0},
      {MOUSEEVENTF_MOVE, -400, 0, 0},
  };
  auto input = NewWin32Input(Record);
  for (const auto& row : table) {
    SentInputs().clear();
    input->mouse_event(row.flags, row.dx, row.dy, row.data, 7);
    ASSERT_EQ(SentInputs().size(), 1u) << row.flags;
    const INPUT& in = SentInputs()[0];
    EXPECT_EQ(in.type, static_cast<DWORD>(INPUT_MOUSE));
    EXPECT_EQ(in.mi.dwFlags, row.flags);
    EXPECT_EQ(in.mi.dx, row.dx) << row.flags;
    EXPECT_EQ(in.mi.dy, row.dy) << row.flags;
    EXPECT_EQ(in.mi.mouseData, row.data) << row.flags;
    EXPECT_EQ(in.mi.dwExtraInfo, 7u);
  }
  EXPECT_EQ(input->TakeRefusal(), "");
}

TEST(Win32InputTest, KeyCallsGoOutAsKeyboardInputs) {
  const struct {
    uint8_t vk;
    uint8_t scan;
    uint32_t flags;
    WORD sent_vk;
    WORD sent_scan;
    DWORD sent_flags;
  } table[] = {
      {'W', 0x11, 0, 'W', 0x11, 0},
      {VK_LEFT, 0x4b, KEYEVENTF_KEYUP, VK_LEFT, 0x4b, KEYEVENTF_KEYUP | KEYEVENTF_EXTENDEDKEY},
      {'W', 0x11, KEYEVENTF_SCANCODE, 'W', 0x11, KEYEVENTF_SCANCODE},
      {VK_RIGHT, 0x4d, KEYEVENTF_SCANCODE | KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, VK_RIGHT, 0x4d,
       KEYEVENTF_SCANCODE | KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP},
  };
  auto input = NewWin32Input(Record);
  for (const auto& row : table) {
    SentInputs().clear();
    input->keybd_event(row.vk, row.scan, row.flags, 9);
    ASSERT_EQ(SentInputs().size(), 1u) << int{row.vk};
    const INPUT& in = SentInputs()[0];
    EXPECT_EQ(in.type, static_cast<DWORD>(INPUT_KEYBOARD));
    EXPECT_EQ(in.ki.wVk, row.sent_vk);
    EXPECT_EQ(in.ki.wScan, row.sent_scan) << int{row.vk};
    EXPECT_EQ(in.ki.dwFlags, row.sent_flags) << int{row.vk};
    EXPECT_EQ(in.ki.dwExtraInfo, 9u);
  }
}

TEST(Win32InputTest, ARefusalIsToldOnceOnStandardErrorAndTakenOncePerRefusal) {
  auto input = NewWin32Input(Refuse);
  testing::internal::CaptureStderr();
  input->keybd_event('A', 0x1e, 0, 0);
  input->keybd_event('A', 0x1e, KEYEVENTF_KEYUP, 0);
  input->mouse_event(MOUSEEVENTF_MOVE, 1, 1, 0, 0);
  const std::string told = testing::internal::GetCapturedStderr();
  // One line, why and what to do, with the error's number.
  EXPECT_EQ(told.find('\n'), told.size() - 1) << told;
  EXPECT_NE(told.find("error 5"), std::string::npos) << told;
  EXPECT_NE(told.find("run Quillimo as administrator"), std::string::npos) << told;

  const std::string reason = input->TakeRefusal();
  EXPECT_EQ(reason + "\n", told);
  EXPECT_EQ(input->TakeRefusal(), "");
  // Refused again: taken again, not told again.
  testing::internal::CaptureStderr();
  input->keybd_event('A', 0x1e, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(input->TakeRefusal(), reason);
  // Another backend tells its own.
  auto other = NewWin32Input(Refuse);
  testing::internal::CaptureStderr();
  other->keybd_event('A', 0x1e, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), told);
}

}  // namespace
}  // namespace quillimo
