#!/usr/bin/env bash
# Packaging check: `cmake --install` lays out the binary and its guardian
# program, the .desktop entry, the icon, the man page and the udev rule for
# /dev/uinput; cpack makes a .deb; the .deb installs with apt into a fresh,
# minimal Debian 12 (debootstrap, cached) and runs there: --version, the
# guardian program without the toolkit, a windowless replay, a clear error
# without a display, and the udev rule in place.
# tools/test.sh runs this; it needs root (chroot).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/tools/deps.sh" --package
if [[ -z "${QUILLIMO_CACHE:-}" ]]; then
  if [[ -n "${HOME:-}" ]]; then QUILLIMO_CACHE=$HOME/.cache/quillimo; else QUILLIMO_CACHE=/var/cache/quillimo; fi
fi
mkdir -p "$QUILLIMO_CACHE"
build=$src/build/linux
cd "$src"
cmake --preset linux -DQUILLIMO_TESTS=OFF >/dev/null
cmake --build --preset linux --target quillimo

work=$(mktemp -d)
cleanup() {
  umount "$work/root/proc" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "-- cmake --install"
cmake --install "$build" --prefix "$work/stage" >/dev/null
for f in bin/quillimo bin/quillimo-guardian share/applications/quillimo.desktop share/icons/hicolor/32x32/apps/quillimo.png \
         share/man/man1/quillimo.1 lib/udev/rules.d/60-quillimo-uinput.rules; do
  [[ -f "$work/stage/$f" ]] || { echo "FAIL: install did not put $f"; exit 1; }
done
for f in quillimo quillimo-guardian; do
  [[ -x "$work/stage/bin/$f" ]] || { echo "FAIL: installed $f is not executable"; exit 1; }
done

echo "-- cpack"
rm -f "$build"/quillimo_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/quillimo_*.deb)
echo "   $deb"

# A minimal Debian 12 from the machine's own Debian mirror, made once.
base=$QUILLIMO_CACHE/bookworm-minbase.tar
if [[ ! -f "$base" ]]; then
  mirror=$(awk '/^URIs:/ && !/security/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  [[ -n "$mirror" ]] || mirror=$(awk '/^deb / && !/security/ {print $2; exit}' /etc/apt/sources.list)
  echo "-- debootstrap bookworm (once, into $base)"
  debootstrap --variant=minbase bookworm "$work/make" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log"; exit 1; }
  tar -C "$work/make" -cf "$base.part" . && mv "$base.part" "$base"
  rm -rf "$work/make"
fi
mkdir "$work/root"
tar -C "$work/root" -xf "$base"
cp "$deb" "$work/root/tmp/"
cp /etc/resolv.conf "$work/root/etc/resolv.conf" 2>/dev/null || true
mount -t proc proc "$work/root/proc"
echo "-- apt-get install ./$(basename "$deb") in a fresh Debian 12"
chroot "$work/root" /bin/sh -ec "
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends /tmp/$(basename "$deb") >/tmp/apt.log 2>&1 ||
    { cat /tmp/apt.log; exit 1; }
  quillimo --version
  test -x /usr/bin/quillimo-guardian || { echo 'FAIL: the .deb has no guardian program'; exit 1; }
  # Linked without the toolkit: nothing to start but the X libraries.
  if ldd /usr/bin/quillimo-guardian | grep -q -e libwx -e libgtk; then
    echo 'FAIL: the guardian program links the toolkit'; exit 1
  fi
  printf '[]' > /tmp/empty.txt
  quillimo /tmp/empty.txt 3
  if env -u DISPLAY quillimo > /tmp/out 2> /tmp/err; then echo 'FAIL: started without a display'; exit 1; fi
  grep -qi display /tmp/err || { echo 'FAIL: no clear message without a display'; cat /tmp/err; exit 1; }
  test -f /usr/share/applications/quillimo.desktop
  grep -q 'KERNEL==\"uinput\".*TAG+=\"uaccess\"' /usr/lib/udev/rules.d/60-quillimo-uinput.rules ||
    { echo 'FAIL: the .deb has no udev rule for /dev/uinput'; exit 1; }
"
echo "package: 1 passed, 0 failed"
