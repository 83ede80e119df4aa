// Entry replay: one script entry becomes platform input calls.
#ifndef QUILLIMO_PLAYBACK_REPLAY_H_
#define QUILLIMO_PLAYBACK_REPLAY_H_

#include "platform/input.h"
#include "script/script.h"

namespace quillimo {

// Maps the side-specific modifier codes 160-165 onto the generic 16-18;
// every other code is returned unchanged.
constexpr int FoldKeyCode(int code) { return (code >= 160 && code <= 165) ? code / 2 - 64 : code; }

// What a replay does beyond the plain entries.
struct ReplayOptions {
  // The middle and side buttons and both wheels are injected; otherwise
  // their entries only move the cursor.
  bool all_buttons = false;
  // Keys by their physical identity (the entries' scan codes) and the
  // mouse's relative motion ("ER" entries), for games; otherwise keys by
  // their codes and relative motion waits its pause and moves nothing.
  bool physical = false;
};

// Performs the input of one entry whose pause has been waited. Throws
// ScriptError when the entry lacks an element it needs.
void ReplayOneEntry(const ReplayEntry& entry, InputServices& input,
                    const ReplayOptions& options = {});

}  // namespace quillimo

#endif  // QUILLIMO_PLAYBACK_REPLAY_H_
