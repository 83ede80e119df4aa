#!/usr/bin/env bash
# Builds Quillimo with AddressSanitizer and UBSan and runs every test: the
# unit tests and the end-to-end tests, which start their own Xvfb servers;
# then ThreadSanitizer and a minute of fuzzing (tools/test-extra.sh), the
# Windows build under wine (tools/test-windows.sh) and the .deb in a fresh
# Debian 12 (tools/test-package.sh). Each part runs even when one before it
# failed; the exit status is non-zero when any did.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/tools/deps.sh" --test --vm
cd "$src"
# On a fresh machine wxWidgets for Windows takes a quarter of an hour to
# build: start it now, at low priority, beside the Linux build and tests;
# the Windows part below waits for it (the build holds a lock).
wxmsw_log=
if [[ "${QUILLIMO_SKIP_WINDOWS:-}" != 1 ]] && ! "$src/tools/build-wxmsw.sh" --find >/dev/null 2>&1; then
  wxmsw_log=$(mktemp)
  QUILLIMO_JOBS=${QUILLIMO_JOBS:-3} nice -n 19 "$src/tools/build-wxmsw.sh" >"$wxmsw_log" 2>&1 &
fi
cmake --preset linux-asan
cmake --build --preset linux-asan
status=0
# The layout of the sources (no build needed), then every test.
"$src/tools/check-format.sh" || status=$?
"$src/tools/check-layers.py" || status=$?
ctest --preset linux-asan --timeout 600 "$@" || status=$?
# ThreadSanitizer and a minute of fuzzing.
if [[ "${QUILLIMO_SKIP_EXTRA:-}" != 1 ]]; then
  "$src/tools/test-extra.sh" || status=$?
fi
# Then quillimo.exe, cross-built and run under wine (QUILLIMO_SKIP_WINDOWS=1
# leaves that out), also when the Linux tests failed: both reports count.
if [[ "${QUILLIMO_SKIP_WINDOWS:-}" != 1 ]]; then
  if [[ -n "$wxmsw_log" ]]; then
    wait || true
    cat "$wxmsw_log" >&2
    rm -f "$wxmsw_log"
  fi
  QUILLIMO_LINUX_BUILD="$src/build/linux-asan" "$src/tools/test-windows.sh" || status=$?
fi
# The .deb, installed into a fresh Debian 12 (needs root for the chroot).
if [[ "${QUILLIMO_SKIP_PACKAGE:-}" != 1 ]]; then
  if [[ $(id -u) -eq 0 ]]; then
    "$src/tools/test-package.sh" || status=$?
  else
    echo "package test skipped: it needs root (chroot)"
  fi
fi
exit "$status"
