#!/usr/bin/env bash
# Makes the Windows release archive:
#
#   tools/package-windows.sh [--exe FILE] [OUT_DIR]
#     -> OUT_DIR/quillimo-<version>-windows-x86_64.zip  (default OUT_DIR: out/)
#
# holding quillimo.exe (the static build with the window, from the windows
# preset), README.md, the guides it links to (docs/) and sample-script.txt,
# each file with CR LF line ends where it is text. Builds wxWidgets for
# Windows first when the cache has no build of it yet (tools/build-wxmsw.sh,
# about 12 minutes once). The build
# goes to $QUILLIMO_WINDOWS_RELEASE_BUILD (default build/windows, the
# preset's). With --exe, packs FILE instead of building: the Windows tests
# pack the quillimo.exe they built (the same preset, with tests on) and check
# the archive, without a second build of the whole tree.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
exe=
if [[ "${1:-}" == --exe ]]; then
  [[ -n "${2:-}" && -f "$2" ]] || { echo "package-windows.sh: --exe needs a built quillimo.exe" >&2; exit 2; }
  exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
  shift 2
fi
out=${1:-$src/out}
mkdir -p "$out"
out=$(cd "$out" && pwd)

"$src/tools/deps.sh" --windows
cd "$src"
if [[ -z "$exe" ]]; then
  "$src/tools/build-wxmsw.sh" >/dev/null
  build=${QUILLIMO_WINDOWS_RELEASE_BUILD:-$src/build/windows}
  cmake --preset windows -B "$build" >/dev/null
  cmake --build "$build" -j2 --target quillimo
  exe=$build/app/quillimo.exe
fi
version=$(sed -n 's/^project(quillimo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=quillimo-$version-windows-x86_64
# What the README links to, so that its links hold in the unpacked folder.
DOCS="user-guide.md platforms.md contributing.md window.png"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
# The release carries no debug information: stripped, it is a fraction of
# the size.
x86_64-w64-mingw32-strip -o "$stage/$name/quillimo.exe" "$exe"
# Notepad reads LF too, but CR LF is what the program itself writes.
sed 's/\r*$/\r/' README.md >"$stage/$name/README.md"
mkdir "$stage/$name/docs"
for doc in $DOCS; do
  case $doc in
    *.md) sed 's/\r*$/\r/' "docs/$doc" >"$stage/$name/docs/$doc" ;;
    *) cp "docs/$doc" "$stage/$name/docs/$doc" ;;
  esac
done
sed 's/\r*$/\r/' packaging/sample-script.txt >"$stage/$name/sample-script.txt"
rm -f "$out/$name.zip"
# cmake's own archiver (no zip package needed); the files' times are the
# last commit's, so the same checkout gives the same archive.
mtime=$(TZ=UTC git -C "$src" log -1 --format=%cd --date=format-local:'%Y-%m-%d %H:%M:%S UTC' \
  2>/dev/null || echo "2000-01-01 00:00:00 UTC")
(cd "$stage" && cmake -E tar cf "$out/$name.zip" --format=zip --mtime="$mtime" \
  "$name/quillimo.exe" "$name/README.md" $(for doc in $DOCS; do echo "$name/docs/$doc"; done) \
  "$name/sample-script.txt")
echo "$out/$name.zip"
