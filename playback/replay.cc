#include "playback/replay.h"

#include "platform/scan_codes.h"

namespace quillimo {
namespace {

struct MouseCall {
  uint32_t flag = 0;  // 0: nothing beyond the cursor move
  uint32_t data = 0;
};

// The mouse_event call a mouse entry's message stands for.
MouseCall MouseCallFor(const ReplayEntry& entry, const ReplayOptions& options) {
  switch (entry.message) {
    case Message::kMouseLeftDown:
      return {MOUSEEVENTF_LEFTDOWN};
    case Message::kMouseLeftUp:
      return {MOUSEEVENTF_LEFTUP};
    case Message::kMouseRightDown:
      return {MOUSEEVENTF_RIGHTDOWN};
    case Message::kMouseRightUp:
      return {MOUSEEVENTF_RIGHTUP};
    default:
      break;
  }
  // The other buttons and the wheels only when asked for; a wheel entry
  // without an amount cannot say which way it went.
  if (!options.all_buttons) return {};
  switch (entry.message) {
    case Message::kMouseMiddleDown:
      return {MOUSEEVENTF_MIDDLEDOWN};
    case Message::kMouseMiddleUp:
      return {MOUSEEVENTF_MIDDLEUP};
    case Message::kMouseX1Down:
      return {MOUSEEVENTF_XDOWN, XBUTTON1};
    case Message::kMouseX2Down:
      return {MOUSEEVENTF_XDOWN, XBUTTON2};
    case Message::kMouseX1Up:
      return {MOUSEEVENTF_XUP, XBUTTON1};
    case Message::kMouseX2Up:
      return {MOUSEEVENTF_XUP, XBUTTON2};
    case Message::kMouseWheel:
    case Message::kMouseHWheel:
      if (entry.amount == 0) return {};
      return {entry.message == Message::kMouseWheel ? MOUSEEVENTF_WHEEL : MOUSEEVENTF_HWHEEL,
              static_cast<uint32_t>(entry.amount)};
    default:
      return {};
  }
}

// The code a key entry injects: folded, except the right Alt where the
// input services tell it apart (AltGr on X11).
int ReplayKeyCode(int code, const InputServices& input) {
  constexpr int kRightAlt = 165;
  if (code == kRightAlt && input.DistinguishesRightAlt()) return code;
  return FoldKeyCode(code);
}

}  // namespace

void ReplayOneEntry(const ReplayEntry& entry, InputServices& input, const ReplayOptions& options) {
  switch (entry.kind) {
    case EntryKind::kMouse: {
      CheckEntry(entry, FaultStage::kReplay);
      // Every mouse entry moves, whatever its name: a release recorded away
      // from its press replays as a drag.
      input.SetCursorPos(entry.a, entry.b);
      if (const MouseCall call = MouseCallFor(entry, options); call.flag != 0) {
        input.mouse_event(call.flag, 0, 0, call.data, 0);
      }
      break;
    }
    case EntryKind::kKey: {
      // The code is needed (and folded) before the name is looked at.
      CheckEntry(entry, FaultStage::kReplay);
      const auto vk = static_cast<uint8_t>(ReplayKeyCode(entry.a, input));
      // The physical key: the entry's scan code, or (scan 0) the one the
      // code has on the current layout.
      uint32_t flags = 0;
      uint8_t scan = 0;
      if (options.physical) {
        flags = KEYEVENTF_SCANCODE;
        scan = static_cast<uint8_t>(entry.scan & 0xff);
        if ((entry.scan & kExtendedScan) == kExtendedScan) flags |= KEYEVENTF_EXTENDEDKEY;
      }
      if (entry.message == Message::kKeyDown) {
        input.keybd_event(vk, scan, flags, 0);
      } else if (entry.message == Message::kKeyUp) {
        input.keybd_event(vk, scan, flags | KEYEVENTF_KEYUP, 0);
      }
      break;
    }
    case EntryKind::kRelative:
      if (options.physical && (entry.a != 0 || entry.b != 0)) {
        input.mouse_event(MOUSEEVENTF_MOVE, entry.a, entry.b, 0, 0);
      }
      break;
    case EntryKind::kOther:
      break;
  }
}

}  // namespace quillimo
