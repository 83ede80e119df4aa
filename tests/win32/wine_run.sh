#!/usr/bin/env bash
# Runs a Windows program under wine in the project's own wine prefix, quietly:
#   tests/win32/wine_run.sh PROGRAM.exe [ARGS...]
# The prefix lives in the cache folder ($QUILLIMO_CACHE, by default
# ~/.cache/quillimo) and is made on first use (about 12 s, once).
# Also the emulator CMake runs the cross-built tests with.
set -euo pipefail
cache=${QUILLIMO_CACHE:-}
if [[ -z "$cache" ]]; then
  if [[ -n "${HOME:-}" ]]; then cache=$HOME/.cache/quillimo; else cache=/var/cache/quillimo; fi
fi
export WINEPREFIX=${WINEPREFIX:-$cache/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: nothing here needs them, and wine would offer to fetch them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  mkdir -p "$cache"
  # One maker at a time; the others wait and then find it made.
  (
    flock 9
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
      wineboot --init >/dev/null 2>&1 || true
      wineserver --wait || true
      [[ -f "$WINEPREFIX/system.reg" ]] || { echo "wine_run.sh: could not make the wine prefix $WINEPREFIX" >&2; exit 1; }
    fi
  ) 9>"$cache/wineprefix.lock"
fi
# The window's Chinese labels: wine's UI font (Tahoma) has no CJK glyphs,
# and the fonts it would borrow them from (SimSun ...) are not there. Linked
# to WenQuanYi Micro Hei (fonts-wqy-microhei, which wine finds through
# fontconfig), the labels render. Once per prefix.
if [[ ! -f "$WINEPREFIX/.quillimo-cjk-fontlink" ]]; then
  (
    flock 9
    if [[ ! -f "$WINEPREFIX/.quillimo-cjk-fontlink" ]]; then
      for face in Tahoma "Microsoft Sans Serif"; do
        wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
          /v "$face" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null
      done
      touch "$WINEPREFIX/.quillimo-cjk-fontlink"
    fi
  ) 9>"$cache/wineprefix.lock"
fi
exec wine "$@"
