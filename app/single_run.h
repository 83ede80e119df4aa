// The windowless mode: `quillimo SCRIPT [TIMES]` replays a script and ends.
#ifndef QUILLIMO_APP_SINGLE_RUN_H_
#define QUILLIMO_APP_SINGLE_RUN_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/input.h"
#include "playback/player.h"

namespace quillimo {

// The repeat count of the command line: a decimal whole number with an
// optional sign and surrounding blanks; anything else means 1. Counts beyond
// an int are cut to the nearest int.
int ParseTimes(std::string_view text);

// The argument line as printed at start: ['prog', 'a b.txt', '3'].
std::string FormatArgumentLine(const std::vector<std::string>& args);

// Replays the script at `path` `times` times (no pass for 0 or less).
// `input` is asked for the input services only when something is to be
// replayed, so a script that injects nothing needs no display. Returns false
// when `interrupt` stopped it. On a failure or an interruption, every key and
// button the replay pressed and did not release is released first; failures
// propagate as exceptions.
// `settings` as for the window's runs.
bool SingleRun(const std::string& path, int times, const std::function<InputServices&()>& input,
               Clock& clock, const StopSource* interrupt, PlaySettings settings = {});

}  // namespace quillimo

#endif  // QUILLIMO_APP_SINGLE_RUN_H_
