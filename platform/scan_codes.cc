#include "platform/scan_codes.h"

#include <iterator>

namespace quillimo {
namespace {

struct Pair {
  int scan;
  int evdev;
};

// Where the two differ. Below 0x59 a scan code is the kernel's code (the
// kernel's numbering started from the PC keyboard's), apart from the keys
// listed here.
constexpr Pair kPairs[] = {
    // Windows reports Num Lock in the extended block and Pause as 0x45
    // (its own E1 1D 45 sequence folded).
    {kExtendedScan | 0x45, 69},   // Num Lock
    {0x45, 119},                  // Pause
    {kExtendedScan | 0x1C, 96},   // keypad Enter
    {kExtendedScan | 0x1D, 97},   // right Ctrl
    {kExtendedScan | 0x35, 98},   // keypad /
    {kExtendedScan | 0x37, 99},   // Print Screen
    {0x54, 99},                   // Alt+Print Screen (SysRq)
    {kExtendedScan | 0x38, 100},  // right Alt
    {kExtendedScan | 0x47, 102},  // Home
    {kExtendedScan | 0x48, 103},  // Up
    {kExtendedScan | 0x49, 104},  // Page Up
    {kExtendedScan | 0x4B, 105},  // Left
    {kExtendedScan | 0x4D, 106},  // Right
    {kExtendedScan | 0x4F, 107},  // End
    {kExtendedScan | 0x50, 108},  // Down
    {kExtendedScan | 0x51, 109},  // Page Down
    {kExtendedScan | 0x52, 110},  // Insert
    {kExtendedScan | 0x53, 111},  // Delete
    {kExtendedScan | 0x5B, 125},  // left Windows key
    {kExtendedScan | 0x5C, 126},  // right Windows key
    {kExtendedScan | 0x5D, 127},  // menu key
    {kExtendedScan | 0x20, 113},  // mute
    {kExtendedScan | 0x2E, 114},  // volume down
    {kExtendedScan | 0x30, 115},  // volume up
    {kExtendedScan | 0x22, 164},  // play/pause
    {kExtendedScan | 0x24, 166},  // stop
    {kExtendedScan | 0x10, 165},  // previous track
    {kExtendedScan | 0x19, 163},  // next track
    {kExtendedScan | 0x5F, 142},  // sleep
    {kExtendedScan | 0x6A, 158},  // browser back
    {kExtendedScan | 0x69, 159},  // browser forward
    {kExtendedScan | 0x67, 173},  // browser refresh
    {kExtendedScan | 0x68, 128},  // browser stop
    {kExtendedScan | 0x65, 217},  // browser search
    {kExtendedScan | 0x66, 156},  // browser favorites
    {kExtendedScan | 0x32, 172},  // browser home
    {kExtendedScan | 0x6C, 155},  // mail
    {kExtendedScan | 0x6D, 226},  // media select
    {kExtendedScan | 0x6B, 157},  // My Computer
    {kExtendedScan | 0x21, 140},  // calculator
    {0x56, 86},                   // the key left of Z on ISO keyboards
    {0x57, 87},                   // F11
    {0x58, 88},                   // F12
    {0x59, 117},                  // keypad =
    {0x64, 183},                  // F13 ... F23
    {0x65, 184},
    {0x66, 185},
    {0x67, 186},
    {0x68, 187},
    {0x69, 188},
    {0x6A, 189},
    {0x6B, 190},
    {0x6C, 191},
    {0x6D, 192},
    {0x6E, 193},
    {0x76, 194},  // F24
    {0x70, 93},   // Katakana/Hiragana
    {0x73, 89},   // Ro
    {0x79, 92},   // Henkan
    {0x7B, 94},   // Muhenkan
    {0x7D, 124},  // Yen
    {0x7E, 121},  // keypad , (Brazilian)
    {0xF1, 123},  // Hanja
    {0xF2, 122},  // Hangeul
};

// The scan codes below 0x59 that are the kernel's code as they are.
bool IsPlain(int scan) { return scan >= 0x01 && scan <= 0x58 && scan != 0x45 && scan != 0x54; }

}  // namespace

int EvdevCodeFromScan(int scan) {
  for (const Pair& p : kPairs) {
    if (p.scan == scan) return p.evdev;
  }
  return IsPlain(scan) ? scan : 0;
}

int ScanFromEvdevCode(int code) {
  // The first pair of a code is its own key (99: Print Screen, not SysRq).
  for (const Pair& p : kPairs) {
    if (p.evdev == code) return p.scan;
  }
  return IsPlain(code) ? code : 0;
}

}  // namespace quillimo
