#!/usr/bin/env bash
# Installs the dependencies, builds the program and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" build -DPLENVAR_BUILD_TESTS=OFF -DPLENVAR_BUILD_BENCH=OFF
exec "$root/build/app/Plenvar_Driver" "$@"
