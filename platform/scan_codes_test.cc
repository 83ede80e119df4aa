#include "platform/scan_codes.h"

#include <gtest/gtest.h>

namespace quillimo {
namespace {

TEST(ScanCodesTest, KeysMapBothWays) {
  struct Case {
    int scan, evdev;
    const char* key;
  };
  const Case cases[] = {
      {0x01, 1, "Escape"},
      {0x11, 17, "W"},
      {0x15, 21, "Y"},
      {0x2C, 44, "Z"},
      {0x1E, 30, "A"},
      {0x39, 57, "Space"},
      {0x1D, 29, "left Ctrl"},
      {0xE01D, 97, "right Ctrl"},
      {0x38, 56, "left Alt"},
      {0xE038, 100, "right Alt"},
      {0x48, 72, "keypad 8"},
      {0xE048, 103, "Up"},
      {0xE04D, 106, "Right"},
      {0x1C, 28, "Enter"},
      {0xE01C, 96, "keypad Enter"},
      {0xE045, 69, "Num Lock"},
      {0x45, 119, "Pause"},
      {0x57, 87, "F11"},
      {0x58, 88, "F12"},
      {0x64, 183, "F13"},
      {0x56, 86, "ISO key"},
      {0xE05B, 125, "left Windows"},
      {0xE053, 111, "Delete"},
      {0xE037, 99, "Print Screen"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EvdevCodeFromScan(c.scan), c.evdev) << c.key;
    EXPECT_EQ(ScanFromEvdevCode(c.evdev), c.scan) << c.key;
  }
  // SysRq is Print Screen's key.
  EXPECT_EQ(EvdevCodeFromScan(0x54), 99);
}

TEST(ScanCodesTest, EveryKeyOfTheKernelsFirstBlockHasOneScanCode) {
  for (int code = 1; code < 256; ++code) {
    const int scan = ScanFromEvdevCode(code);
    if (scan != 0) {
      EXPECT_EQ(EvdevCodeFromScan(scan), code) << code;
    }
  }
  for (int code = 1; code <= 88; ++code) {
    if (code != 84) {  // no key
      EXPECT_NE(ScanFromEvdevCode(code), 0) << code;
    }
  }
}

TEST(ScanCodesTest, UnknownCodesHaveNoKey) {
  for (int scan : {0, -1, 0x5A, 0x7F, 0xE000, 0xE001, 0xE0FF, 0x1E0, 0x10000}) {
    EXPECT_EQ(EvdevCodeFromScan(scan), 0) << scan;
  }
  EXPECT_EQ(ScanFromEvdevCode(0), 0);
  EXPECT_EQ(ScanFromEvdevCode(84), 0);
  EXPECT_EQ(ScanFromEvdevCode(0x2ff), 0);
}

}  // namespace
}  // namespace quillimo
