#!/usr/bin/env bash
# Installs, with apt-get, what building (and with --test, testing) Quillimo
# needs on Debian 12; --windows adds the cross-compiler for quillimo.exe,
# GoogleTest's sources to cross-build, wine to run the result and Python
# (the build draws the icon with tools/make_icon.py); --wxmsw
# what tools/build-wxmsw.sh needs to build wxWidgets for Windows from
# Debian's source packages; --vm what tools/vm-run.sh needs to boot Debian's
# kernel under QEMU (the kernel itself it downloads, not installs) and what
# the tests in there run (sway; mutter and KWin, with a stand-in logind in
# Python).
# Installs nothing that is already there.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config nlohmann-json3-dev libgtest-dev
  libx11-dev libxtst-dev libxi-dev libxkbcommon-dev libwxgtk3.2-dev libgtk-3-dev libfontconfig-dev fonts-wqy-microhei
  libwayland-dev wayland-protocols libevdev-dev libinput-dev libglib2.0-dev gettext)
for group in "$@"; do
  case "$group" in
    --test) packages+=(xvfb xdotool x11-utils x11-xserver-utils wmctrl xclip xterm openbox trayer imagemagick python3 clang-format git
      sway foot xwayland weston plasma-wayland-protocols gsettings-desktop-schemas dbus-daemon python3-dbus python3-gi) ;;
    --windows) packages+=(g++-mingw-w64-x86-64-posix googletest wine wine64 python3) ;;
    --package) packages+=(debootstrap dpkg-dev) ;;
    --extra) packages+=(clang libclang-rt-14-dev) ;;
    --vm) packages+=(qemu-system-x86 busybox-static udev libinput-tools seatd sway foot
      mutter kwin-wayland xwayland wayland-utils gdb dbus-daemon python3-dbus python3-gi gir1.2-glib-2.0 pipewire
      dconf-service dconf-gsettings-backend libglib2.0-bin) ;;
    --wxmsw) packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev make xz-utils) ;;
    *) echo "deps.sh: unknown group $group (--test, --windows, --wxmsw, --package, --extra, --vm)" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [[ $(id -u) -ne 0 ]] && sudo=sudo
  # Another apt-get (a colleague's, the machine's own) may hold the lock:
  # wait for it rather than fail.
  $sudo apt-get -o DPkg::Lock::Timeout=600 update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi
