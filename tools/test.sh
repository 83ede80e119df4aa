#!/usr/bin/env bash
# Builds Quillimo with AddressSanitizer and UBSan and runs every test: the
# unit tests and the end-to-end tests, which start their own Xvfb servers.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/tools/deps.sh" --test
cd "$src"
cmake --preset linux-asan
cmake --build --preset linux-asan
ctest --preset linux-asan --timeout 600 "$@"
