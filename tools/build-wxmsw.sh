#!/usr/bin/env bash
# Builds wxWidgets 3.2 for 64-bit Windows (wxMSW: static, base + core, PNG
# decoding) from Debian's own source package, with the posix-thread mingw-w64
# compilers that build quillimo.exe, and installs it into the cache:
#
#   tools/build-wxmsw.sh            builds when needed; prints the install
#                                   folder on its last line
#   tools/build-wxmsw.sh --find     prints that folder and exits 0 when it is
#                                   built, 1 when not; installs and builds
#                                   nothing (CMake asks this way)
#
# The folder is $QUILLIMO_CACHE/wxmsw-<wx version>-<hash>, the hash taken
# over what shapes the result (the recipe number below, the wx version, the
# mingw zlib, the compiler, the configure options): a finished build is
# reused as long as its stamp file, written last, is there. Otherwise (on a
# fresh machine, about 12 minutes on 2 idle cores) it
#   - adds deb-src entries matching the machine's deb entries for its
#     release, once (/etc/apt/sources.list.d/quillimo-deb-src.sources),
#   - fetches the newest sources of wxwidgets3.2 and libpng1.6 that the
#     mirror hands out, with apt-get source (their versions go in the stamp),
#   - builds libpng with the same compiler (Debian has no mingw libpng; its
#     wx source has the bundled one removed) over Debian's mingw zlib, and
#   - configures wx with only what the program uses, builds and installs it.
# After a failure the work folder stays, and the next run goes on from its
# sources and libpng.
# Runs unattended as root (CI) or through sudo for the apt steps.
set -euo pipefail

# All in one function that bash reads whole before it runs: an edit of this
# file during a build then cannot derail the running one.
main() {
src=$(cd "$(dirname "$0")/.." && pwd)

log() { echo "build-wxmsw: $*" >&2; }

find_only=false
case "${1:-}" in
  --find) find_only=true ;;
  "") ;;
  *)
    echo "usage: $0 [--find]" >&2
    exit 2
    ;;
esac

if [[ -z "${QUILLIMO_CACHE:-}" ]]; then
  if [[ -n "${HOME:-}" ]]; then QUILLIMO_CACHE=$HOME/.cache/quillimo; else QUILLIMO_CACHE=/var/cache/quillimo; fi
fi
mkdir -p "$QUILLIMO_CACHE"

# The wx version is the one of the GTK build that the Linux program links
# (Debian's libwxbase3.2-1), so both programs use the same wx; the sources
# are whatever apt-get source hands out for it, their exact Debian versions
# noted in the stamp.
$find_only || "$src/tools/deps.sh" --wxmsw >&2
wx_version=$(dpkg-query -W -f='${source:Version}' libwxbase3.2-1 2>/dev/null || true)
wx_version=${wx_version%%+*}
wx_version=${wx_version:-3.2}
zlib_version=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev 2>/dev/null || echo none)
host=x86_64-w64-mingw32
cc=$host-gcc-posix
cxx=$host-g++-posix
jobs=${QUILLIMO_JOBS:-2}

# Only what ui/ uses: base and core, PNG for the embedded icon, zlib under
# it. Everything optional that would cost build time or size is off; a
# feature the program starts to use must be turned on here (the hash then
# changes and the next run builds anew).
wx_options=(
  --host=$host --with-msw --disable-shared --enable-unicode
  --with-libpng=sys --with-zlib=sys
  --without-libjpeg --without-libtiff --without-liblzma --without-expat --without-opengl
  --without-libmspack --without-sdl --without-libiconv
  --without-regex --disable-xrc --disable-html --disable-htmlhelp
  --disable-webview --disable-mediactrl --disable-aui --disable-stc --disable-richtext
  --disable-propgrid --disable-ribbon --disable-sound --disable-joystick
  --disable-sockets --disable-ipc --disable-url --disable-protocols --disable-fs_inet
  --disable-debugreport --disable-printarch --disable-postscript
  --disable-webrequest --disable-svg --disable-help --disable-mshtmlhelp
  --without-nanosvg --disable-tests
  # One precompiled header per library: the build is mostly wx's own
  # headers parsed again and again.
  --enable-pch
)
# Bump when the build steps below change in a way that changes the result.
recipe=1
recipe_hash=$(
  {
    echo "recipe $recipe"
    echo "wx $wx_version; zlib $zlib_version"
    { $cxx --version 2>/dev/null || echo "no $cxx"; } | head -1
    printf '%s\n' "${wx_options[@]}"
  } | sha256sum | cut -c1-12
)
prefix=$QUILLIMO_CACHE/wxmsw-$wx_version-$recipe_hash
stamp=$prefix/.quillimo-built

if [[ -f "$stamp" ]]; then
  echo "$prefix"
  exit 0
fi
if $find_only; then
  echo "$prefix"
  exit 1
fi

sudo=""
[[ $(id -u) -ne 0 ]] && sudo=sudo

# deb-src entries for the suites of this release that the machine installs
# from, same mirrors and keys: deb822 stanzas (Debian 12's .sources files)
# and one-line entries alike, written to a file of ours so that nothing of
# the machine's own is edited. Rewritten only when it would change.
add_deb_src() {
  local codename list=/etc/apt/sources.list.d/quillimo-deb-src.sources wanted
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  wanted=$(
    {
      for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$f" && "$f" != "$list" ]] || continue
        # Paragraphs whose Types has deb and whose Suites has the release.
        awk -v codename="$codename" '
          function flush() {
            if (stanza != "" && is_deb && has_suite && enabled) {
              sub(/^Types:[^\n]*/, "Types: deb-src", stanza)
              printf "%s\n\n", stanza
            }
            stanza = ""; is_deb = 0; has_suite = 0; enabled = 1
          }
          BEGIN { enabled = 1 }
          /^[ \t]*$/ { flush(); next }
          /^#/ { next }
          {
            line = $0
            if (line ~ /^Types:/ && line ~ /[ \t]deb([ \t]|$)/) is_deb = 1
            if (line ~ /^Suites:/) {
              n = split(line, w, /[ \t]+/)
              for (i = 2; i <= n; i++) if (w[i] ~ ("^" codename "(-|$)")) has_suite = 1
            }
            if (line ~ /^Enabled:[ \t]*no/) enabled = 0
            stanza = stanza (stanza == "" ? "" : "\n") line
          }
          END { flush() }' "$f"
      done
      # One-line entries: deb [options] URI SUITE COMPONENTS...
      for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f "$f" ]] || continue
        awk -v codename="$codename" '
          $1 == "deb" {
            i = 2
            if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
            uri = $i; suite = $(i + 1)
            if (suite !~ ("^" codename "(-|$)")) next
            comps = ""
            for (j = i + 2; j <= NF && $j !~ /^#/; j++) comps = comps " " $j
            printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:%s\n\n", uri, suite, comps
          }' "$f"
      done
    } | awk 'NF || prev { print } { prev = NF }'
  )
  if [[ -z "$wanted" ]]; then
    log "no deb entry for $codename in /etc/apt: cannot add deb-src entries"
    exit 1
  fi
  wanted="# Source packages for tools/build-wxmsw.sh (Quillimo), the same
# mirrors and suites as the deb entries.
$wanted"
  if [[ ! -f "$list" || "$(cat "$list")" != "$wanted" ]]; then
    log "adding deb-src entries: $list"
    printf '%s\n' "$wanted" | $sudo tee "$list" >/dev/null
  fi
  # The source indexes of just these entries; the other lists stay as they
  # are (List-Cleanup off keeps their indexes).
  if ! apt-get source --print-uris wxwidgets3.2 libpng1.6 >/dev/null 2>&1; then
    log "apt-get update for $list"
    $sudo apt-get -o DPkg::Lock::Timeout=600 -o Dir::Etc::SourceList="$list" \
      -o Dir::Etc::SourceParts=- -o APT::Get::List-Cleanup=0 update >&2
  fi
}

# One builder at a time per cache; a second waits and then finds it built.
exec 9>"$QUILLIMO_CACHE/wxmsw.lock"
flock 9
if [[ -f "$stamp" ]]; then
  echo "$prefix"
  exit 0
fi

start=$(date +%s)
# The work folder is kept after a failure, so a second try goes on from the
# sources and the libpng already there; it is removed after a success.
work=$QUILLIMO_CACHE/wxmsw-work
mkdir -p "$work"
cd "$work"
# The newest version of a source package that can be fetched: a mirror may
# list a version in its index whose files it does not have (yet).
fetch_source() {
  local package=$1 version
  if find "$work" -maxdepth 1 -type d -name "$package-*" | grep -q .; then
    return 0
  fi
  for version in $(apt-cache showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -Vru); do
    if apt-get source -q "$package=$version" >"$work/source.log" 2>&1; then
      log "fetched $package $version"
      return 0
    fi
    log "$package $version could not be fetched ($(grep -c '^E:' "$work/source.log") errors), trying an older one"
  done
  log "no version of $package could be fetched:"
  cat "$work/source.log" >&2
  exit 1
}
if ! find "$work" -maxdepth 1 -type d -name 'wxwidgets3.2-*' | grep -q . ||
  ! find "$work" -maxdepth 1 -type d -name 'libpng1.6-*' | grep -q .; then
  add_deb_src
fi
fetch_source wxwidgets3.2
fetch_source libpng1.6
wx_dir=$(find "$work" -maxdepth 1 -type d -name "wxwidgets3.2-$wx_version*" | head -1)
png_dir=$(find "$work" -maxdepth 1 -type d -name 'libpng1.6-*' | head -1)
[[ -n "$wx_dir" && -n "$png_dir" ]] || {
  log "apt-get source did not unpack wxwidgets3.2 $wx_version and libpng1.6 in $work:"
  ls "$work" >&2
  exit 1
}
wx_source_version=$(cd "$wx_dir" && dpkg-parsechangelog -S Version)
png_source_version=$(cd "$png_dir" && dpkg-parsechangelog -S Version)

# (libpng goes into the prefix; a kept one counts only for this prefix.)
if [[ "$(cat "$work/png-build/.installed" 2>/dev/null)" != "$prefix" ]]; then
  log "building libpng $png_source_version for $host into $prefix"
  rm -rf "$work/png-build"
  mkdir -p "$work/png-build"
  (
    cd "$work/png-build"
    "$png_dir/configure" --host=$host --prefix="$prefix" --disable-shared --enable-static \
      CC=$cc CFLAGS="-O2" >configure.log 2>&1 ||
      { tail -30 configure.log >&2; exit 1; }
    make -j"$jobs" >make.log 2>&1 || { tail -30 make.log >&2; exit 1; }
    make install >install.log 2>&1 || { tail -30 install.log >&2; exit 1; }
    echo "$prefix" >.installed
  )
fi

log "configuring wxWidgets $wx_source_version for $host"
rm -rf "$work/wx-build"
mkdir -p "$work/wx-build"
cd "$work/wx-build"
"$wx_dir/configure" "${wx_options[@]}" --prefix="$prefix" CC=$cc CXX=$cxx \
  CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" >configure.log 2>&1 ||
  { tail -40 configure.log >&2; exit 1; }
log "building wxWidgets (make -j$jobs; about 12 minutes on 2 cores)"
make -j"$jobs" >make.log 2>&1 || { grep -m5 -B2 -A5 "error" make.log >&2; tail -20 make.log >&2; exit 1; }
make install >install.log 2>&1 || { tail -30 install.log >&2; exit 1; }

cd /
rm -rf "$work"
{
  echo "wxwidgets3.2 $wx_source_version, libpng1.6 $png_source_version, zlib $zlib_version"
  echo "built in $(($(date +%s) - start)) s on $(nproc) cores with make -j$jobs"
} >"$stamp"
log "$(tail -1 "$stamp")"
echo "$prefix"
}

main "$@"; exit
