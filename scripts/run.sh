#!/usr/bin/env bash
# Installs the dependencies, builds the program and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
# Let the logged-in user open the camera modules (udev may be absent, e.g. in a container).
if [ "$(id -u)" -eq 0 ] && [ -d /etc/udev/rules.d ]; then
  install -m 0644 "$root/resources/udev/70-plenvar-camera.rules" /etc/udev/rules.d/
  command -v udevadm >/dev/null && { udevadm control --reload || true; udevadm trigger || true; }
fi
bash "$root/scripts/build.sh" build -DPLENVAR_BUILD_TESTS=OFF -DPLENVAR_BUILD_BENCH=OFF
exec "$root/build/app/Plenvar_Driver" "$@"
