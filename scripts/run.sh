#!/usr/bin/env bash
# Installs the dependencies, builds the program and starts it. Run it as yourself from a
# terminal of your desktop session: root (sudo) is asked for only to install missing packages
# and the camera modules' udev rule; the build and the program run as you, on your display.
# Run as root (a fresh machine, CI), it does everything itself as before.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

bash "$root/scripts/setup.sh"

# Let the logged-in user open the camera modules (udev may be absent, e.g. in a container).
rule="$root/resources/udev/70-plenvar-camera.rules"
installed=/etc/udev/rules.d/$(basename "$rule")
if [ -d /etc/udev/rules.d ] && ! cmp -s "$rule" "$installed"; then
  $SUDO install -m 0644 "$rule" /etc/udev/rules.d/
  if command -v udevadm >/dev/null; then
    $SUDO udevadm control --reload || true
    $SUDO udevadm trigger || true
  fi
fi

build="$root/build"
if [ -e "$build" ] && [ ! -w "$build" ]; then
  echo "run.sh: $build belongs to another user (an earlier run as root?); remove it first:" >&2
  echo "  sudo rm -rf '$build'" >&2
  exit 1
fi
bash "$root/scripts/build.sh" build -DPLENVAR_BUILD_TESTS=OFF -DPLENVAR_BUILD_BENCH=OFF
exec "$build/app/Plenvar_Driver" "$@"
