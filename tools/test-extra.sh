#!/usr/bin/env bash
# The unit tests again under ThreadSanitizer (the run worker, the status
# text's waits, the hooks), and 60 seconds of fuzzing the script reader and
# replay from the seed corpus in fuzz/corpus. tools/test.sh runs this.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/tools/deps.sh" --extra
cd "$src"

echo "-- unit tests under ThreadSanitizer"
cmake --preset linux-tsan >/dev/null
cmake --build --preset linux-tsan
ctest --preset linux-tsan

echo "-- fuzzing read_script + replay for ${QUILLIMO_FUZZ_SECONDS:-60} s"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp fuzz/corpus/* "$work/"
if build/fuzz/fuzz/script_fuzzer -max_total_time="${QUILLIMO_FUZZ_SECONDS:-60}" -max_len=8192 \
    -artifact_prefix="$work/" "$work" >"$work.log" 2>&1; then
  tail -n 3 "$work.log"
  echo "fuzz: 1 passed, 0 failed"
else
  cat "$work.log" | tail -n 60
  echo "fuzz: 0 passed, 1 failed (the crashing input is in the log above)"
  exit 1
fi
