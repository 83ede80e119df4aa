#!/usr/bin/env bash
# Cross-builds quillimo.exe, its unit tests and the wine probe with mingw-w64
# and runs them under wine: the unit tests, and the end-to-end tests that
# replay into a wine window on Xvfb -- one of them against the Linux build in
# $QUILLIMO_LINUX_BUILD (default build/linux-asan), skipped when it is not
# there -- and those that drive the window (Xvfb + openbox + trayer), one of
# them at each display scale (LogPixels) in a wine prefix of its own beside
# the shared one.
# tools/test.sh runs this at its end.
#
# Caches outside the checkout, made when missing: wxWidgets for Windows
# (tools/build-wxmsw.sh: about 12 minutes on 2 cores, once), GoogleTest built
# for mingw and the wine prefix (about 700 MB, 12 s to make), in $QUILLIMO_CACHE
# (default ~/.cache/quillimo). The build goes to $QUILLIMO_WINDOWS_BUILD
# (default build/windows-test).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/tools/deps.sh" --test --windows

if [[ -z "${QUILLIMO_CACHE:-}" ]]; then
  if [[ -n "${HOME:-}" ]]; then QUILLIMO_CACHE=$HOME/.cache/quillimo; else QUILLIMO_CACHE=/var/cache/quillimo; fi
fi
export QUILLIMO_CACHE
mkdir -p "$QUILLIMO_CACHE"
build=${QUILLIMO_WINDOWS_BUILD:-$src/build/windows-test}
linux_build=${QUILLIMO_LINUX_BUILD:-$src/build/linux-asan}
toolchain=$src/cmake/mingw-w64.cmake

# GoogleTest from the sources Debian's googletest package ships, built with
# the same cross-compiler; rebuilt when the sources, the compiler or the
# toolchain file change.
gtest=$QUILLIMO_CACHE/googletest-mingw
stamp="googletest $(dpkg-query -W -f='${Version}' googletest); $(x86_64-w64-mingw32-g++-posix --version | head -1); toolchain $(md5sum < "$toolchain" | cut -c1-32)"
(
  flock 9
  if [[ ! -f "$gtest/stamp" || "$(cat "$gtest/stamp")" != "$stamp" ]]; then
    echo "-- building GoogleTest for mingw-w64 into $gtest"
    work=$QUILLIMO_CACHE/googletest-build
    rm -rf "$gtest" "$work"
    cmake -S /usr/src/googletest -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
    cmake --build "$work" -j2 >/dev/null
    cmake --install "$work" >/dev/null
    rm -rf "$work"
    echo "$stamp" > "$gtest/stamp"
  fi
) 9>"$QUILLIMO_CACHE/googletest.lock"

# wxWidgets for Windows, built once into the cache from Debian's source
# package (about 12 minutes on 2 cores; tools/build-wxmsw.sh).
"$src/tools/build-wxmsw.sh" >/dev/null

cd "$src"
cmake --preset windows -B "$build" -DQUILLIMO_TESTS=ON -DQUILLIMO_WERROR=ON \
  -DGTest_DIR="$gtest/lib/cmake/GTest" -DQUILLIMO_LINUX_BUILD="$linux_build"
cmake --build "$build" -j2
ctest --test-dir "$build" --output-on-failure --timeout 900
