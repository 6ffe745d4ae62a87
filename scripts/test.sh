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

# The libFuzzer targets: a clang build with the sanitizers, each run for a bounded time.
echo "== fuzzing in build-fuzz"
cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPLENVAR_BUILD_FUZZ=ON -DPLENVAR_SANITIZE=ON -DPLENVAR_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-fuzz" --parallel "$jobs" --target cam_packet_fuzz
corpus=$(mktemp -d)
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  timeout 180 "$root/build-fuzz/fuzz/cam_packet_fuzz" -max_total_time=60 -print_final_stats=1 \
  -artifact_prefix="$root/build-fuzz/" "$corpus" || status=1
rm -rf "$corpus"

for dir in build-test build-asan; do
  echo "== tests in $dir"
  ctest --test-dir "$root/$dir" --output-on-failure --parallel "$jobs" --timeout 600 || status=1
done
exit $status
