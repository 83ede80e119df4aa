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
# The first wine program of a session hands its standard streams to the
# wineserver and to the session's own processes (services, explorer ...),
# which keep them open as long as they run: whoever reads that program's
# output to its end would wait for them. So a session is started here by a
# program with none of ours; the wineserver call starts a server, and
# succeeds, only when none runs. One starter at a time, so that no program
# of ours slips in first.
(
  flock 8
  if wineserver </dev/null >/dev/null 2>&1 8>&- 9>&-; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 8>&- 9>&- || true
  fi
) 8>"$cache/wineserver.lock"
# The window's Chinese labels: wine's UI font (Tahoma) has no CJK glyphs,
# and the fonts it would borrow them from (SimSun ...) are not there. Linked
# to WenQuanYi Micro Hei (fonts-wqy-microhei, which wine finds through
# fontconfig), the labels render. Once per prefix.
if [[ ! -f "$WINEPREFIX/.quillimo-cjk-fontlink" ]]; then
  (
    flock 9
    if [[ ! -f "$WINEPREFIX/.quillimo-cjk-fontlink" ]]; then
      for face in Tahoma "Microsoft Sans Serif"; do
        # (9>&-: a wineserver started here must not hold the lock.)
        wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
          /v "$face" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 9>&-
      done
      touch "$WINEPREFIX/.quillimo-cjk-fontlink"
    fi
  ) 9>"$cache/wineprefix.lock"
fi
exec wine "$@"
