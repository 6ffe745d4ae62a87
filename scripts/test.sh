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

# The libFuzzer targets: a clang build with the sanitizers and without the tests (the fuzz
# build stands on its own), each fuzzer run for a bounded time from its seeds.
echo "== fuzzing in build-fuzz"
cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPLENVAR_BUILD_TESTS=OFF \
  -DPLENVAR_BUILD_FUZZ=ON -DPLENVAR_SANITIZE=ON -DPLENVAR_BUILD_BENCH=OFF >/dev/null
# seconds per fuzzer, about 90 in all
fuzzers="cam_packet_fuzz:55 settings_file_fuzz:35"
targets=""
for f in $fuzzers; do targets="$targets ${f%%:*}"; done
# shellcheck disable=SC2086
cmake --build "$root/build-fuzz" --parallel "$jobs" --target $targets
for f in $fuzzers; do
  name=${f%%:*}
  seconds=${f##*:}
  corpus=$(mktemp -d)
  echo "-- $name for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    timeout $((seconds * 3)) "$root/build-fuzz/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$root/build-fuzz/$name-" "$corpus" "$root/fuzz/seeds/${name%_fuzz}" || status=1
  rm -rf "$corpus"
done

for dir in build-test build-asan; do
  echo "== tests in $dir"
  ctest --test-dir "$root/$dir" --output-on-failure --parallel "$jobs" --timeout 600 || status=1
done
exit $status
