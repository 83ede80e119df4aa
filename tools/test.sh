#!/usr/bin/env bash
# Builds Quillimo with AddressSanitizer and UBSan and runs every test: the
# unit tests and the end-to-end tests, which start their own Xvfb servers;
# then the Windows build under wine (tools/test-windows.sh).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/tools/deps.sh" --test
cd "$src"
cmake --preset linux-asan
cmake --build --preset linux-asan
status=0
ctest --preset linux-asan --timeout 600 "$@" || status=$?
# Then quillimo.exe, cross-built and run under wine (QUILLIMO_SKIP_WINDOWS=1
# leaves that out), also when the Linux tests failed: both reports count.
if [[ "${QUILLIMO_SKIP_WINDOWS:-}" != 1 ]]; then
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
