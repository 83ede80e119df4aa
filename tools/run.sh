#!/usr/bin/env bash
# Builds Quillimo and starts it in the current folder, passing the arguments
# on: no arguments opens the window, `SCRIPT [TIMES]` replays without one.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/tools/deps.sh"
cmake --preset linux -S "$src" -DQUILLIMO_TESTS=OFF -DQUILLIMO_BENCH=OFF >/dev/null
cmake --build "$src/build/linux" --target quillimo
exec "$src/build/linux/app/quillimo" "$@"
