#!/usr/bin/env bash
# Installs, with apt-get, what building (and with --test, testing) Quillimo
# needs on Debian 12. Installs nothing that is already there.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config nlohmann-json3-dev libgtest-dev
  libx11-dev libxtst-dev libxi-dev libwxgtk3.2-dev fonts-wqy-microhei)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(xvfb xdotool x11-utils openbox trayer imagemagick python3)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [[ $(id -u) -ne 0 ]] && sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
