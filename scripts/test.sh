#!/usr/bin/env bash
# Installs the dependencies, builds the project twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) with warnings as errors, and runs every test in both builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$root/scripts/setup.sh"

bash "$root/scripts/build.sh" build-test -DPLENVAR_WERROR=ON
bash "$root/scripts/build.sh" build-asan -DPLENVAR_WERROR=ON -DPLENVAR_SANITIZE=ON -DPLENVAR_BUILD_BENCH=OFF

status=0
for dir in build-test build-asan; do
  echo "== tests in $dir"
  ctest --test-dir "$root/$dir" --output-on-failure --parallel "$jobs" --timeout 600 || status=1
done
exit $status
