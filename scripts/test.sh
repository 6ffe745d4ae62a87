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
# build stands on its own). Each fuzzer replays its seeds and every input that ever made it
# fail (fuzz/regressions), then makes a fixed number of runs from a fixed seed, so that a
# commit gives the same answer on every run. Longer random campaigns: scripts/fuzz-campaign.sh.
echo "== fuzzing in build-fuzz"
cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPLENVAR_BUILD_TESTS=OFF \
  -DPLENVAR_BUILD_FUZZ=ON -DPLENVAR_SANITIZE=ON -DPLENVAR_BUILD_BENCH=OFF >/dev/null
# runs per fuzzer, about 40 s each
fuzzers="cam_packet_fuzz:15000 settings_file_fuzz:12000"
targets=""
for f in $fuzzers; do targets="$targets ${f%%:*}"; done
# shellcheck disable=SC2086
cmake --build "$root/build-fuzz" --parallel "$jobs" --target $targets
# Qt's hash order fixed, and (below) no comparison feedback, which would feed the mutations
# with addresses that differ from run to run.
fuzz_env=(env QT_HASH_SEED=0 ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
for f in $fuzzers; do
  name=${f%%:*}
  runs=${f##*:}
  inputs=()
  for dir in "$root/fuzz/seeds/${name%_fuzz}" "$root/fuzz/regressions/${name%_fuzz}"; do
    if [ -d "$dir" ]; then inputs+=("$dir"); fi
  done
  fuzzer=("${fuzz_env[@]}" timeout 600 "$root/build-fuzz/fuzz/$name" -artifact_prefix="$root/build-fuzz/$name-")
  echo "-- $name: its seeds and regressions, one by one"
  find "${inputs[@]}" -type f -print0 | sort -z | xargs -0 "${fuzzer[@]}" || status=1
  echo "-- $name: $runs runs from seed 1"
  corpus=$(mktemp -d)
  "${fuzzer[@]}" -seed=1 -runs="$runs" -use_cmp=0 -reload=0 -print_final_stats=1 \
    "$corpus" "${inputs[@]}" || status=1
  rm -rf "$corpus"
done

for dir in build-test build-asan; do
  echo "== tests in $dir"
  ctest --test-dir "$root/$dir" --output-on-failure --parallel "$jobs" --timeout 600 || status=1
done
exit $status
