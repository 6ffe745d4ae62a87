#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again: apt-get only
# refreshes its lists when they are missing or older than a day.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev
  libopencv-dev libopencv-contrib-dev
  libusb-1.0-0-dev
  umockdev libumockdev-dev
  qttranslations5-l10n
  libx11-dev libxtst-dev xvfb xdotool xauth
  libgtest-dev libgmock-dev googletest libbenchmark-dev
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

lists=/var/lib/apt/lists
if [ -z "$(find "$lists" -maxdepth 1 -name '*_Packages*' -mtime -1 2>/dev/null | head -n 1)" ]; then
  $SUDO apt-get update -q
fi
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
