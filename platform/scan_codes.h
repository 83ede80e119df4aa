// A key's physical identity, the same on every platform: the Windows scan
// code (set 1) a keyboard sends for it, with 0xE000 added for a key of the
// extended block (the E0-prefixed codes: the arrows, the block above them,
// right Ctrl and Alt, the keypad's Enter and /). Scripts store this form; the
// Linux backends map it to the kernel's key codes (evdev), which X11 key
// codes are 8 above.
#ifndef QUILLIMO_PLATFORM_SCAN_CODES_H_
#define QUILLIMO_PLATFORM_SCAN_CODES_H_

#include <cstdint>

namespace quillimo {

inline constexpr int kExtendedScan = 0xE000;

// The kernel's code of a key in scan-code form; 0 for none.
int EvdevCodeFromScan(int scan);
// The scan-code form of a kernel key code; 0 for a key without one.
int ScanFromEvdevCode(int code);

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_SCAN_CODES_H_
