#include "playback/replay.h"

namespace quillimo {

void replay_entry(const ReplayEntry& entry, InputServices& input) {
  switch (entry.kind) {
    case EntryKind::kMouse: {
      check_entry(entry, FaultStage::kReplay);
      // Every mouse entry moves, whatever its name: a release recorded away
      // from its press replays as a drag.
      input.SetCursorPos(entry.a, entry.b);
      uint32_t flag = 0;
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
      if (flag != 0) input.mouse_event(flag, 0, 0, 0, 0);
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
