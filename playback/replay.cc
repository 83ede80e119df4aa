#include "playback/replay.h"

namespace quillimo {

void replay_entry(const ReplayEntry& entry, InputServices& input, const ReplayOptions& options) {
  switch (entry.kind) {
    case EntryKind::kMouse: {
      check_entry(entry, FaultStage::kReplay);
      // Every mouse entry moves, whatever its name: a release recorded away
      // from its press replays as a drag.
      input.SetCursorPos(entry.a, entry.b);
      uint32_t flag = 0;
      uint32_t data = 0;
      if (options.all_buttons) {
        switch (entry.message) {
          case Message::kMouseMiddleDown:
            flag = MOUSEEVENTF_MIDDLEDOWN;
            break;
          case Message::kMouseMiddleUp:
            flag = MOUSEEVENTF_MIDDLEUP;
            break;
          case Message::kMouseX1Down:
          case Message::kMouseX2Down:
            flag = MOUSEEVENTF_XDOWN;
            data = entry.message == Message::kMouseX1Down ? XBUTTON1 : XBUTTON2;
            break;
          case Message::kMouseX1Up:
          case Message::kMouseX2Up:
            flag = MOUSEEVENTF_XUP;
            data = entry.message == Message::kMouseX1Up ? XBUTTON1 : XBUTTON2;
            break;
          case Message::kMouseWheel:
          case Message::kMouseHWheel:
            if (entry.amount != 0) {
              flag = entry.message == Message::kMouseWheel ? MOUSEEVENTF_WHEEL : MOUSEEVENTF_HWHEEL;
              data = static_cast<uint32_t>(entry.amount);
            }
            break;
          default:
            break;
        }
      }
      switch (entry.message) {
        case Message::kMouseLeftDown:
          flag = MOUSEEVENTF_LEFTDOWN;
          break;
        case Message::kMouseLeftUp:
          flag = MOUSEEVENTF_LEFTUP;
          break;
        case Message::kMouseRightDown:
          flag = MOUSEEVENTF_RIGHTDOWN;
          break;
        case Message::kMouseRightUp:
          flag = MOUSEEVENTF_RIGHTUP;
          break;
        default:
          break;
      }
      if (flag != 0) input.mouse_event(flag, 0, 0, data, 0);
      break;
    }
    case EntryKind::kKey: {
      // The code is needed (and folded) before the name is looked at.
      check_entry(entry, FaultStage::kReplay);
      const auto vk = static_cast<uint8_t>(fold_key_code(entry.a));
      if (entry.message == Message::kKeyDown) {
        input.keybd_event(vk, 0, 0, 0);
      } else if (entry.message == Message::kKeyUp) {
        input.keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
      }
      break;
    }
    case EntryKind::kOther:
      break;
  }
}

}  // namespace quillimo
