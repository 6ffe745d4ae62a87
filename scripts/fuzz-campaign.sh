#!/usr/bin/env bash
# Long random fuzzing campaigns, not part of the test command:
#     scripts/fuzz-campaign.sh [SECONDS [WORKERS [FUZZER...]]]
# Each fuzzer (default: all) runs for SECONDS (default 3600, one hour) in WORKERS parallel jobs
# (default: half the processors), each job from a random seed, starting from the seeds and the
# regressions and growing a corpus of its own in build-fuzz/campaign/<fuzzer>/corpus (kept
# between campaigns; logs beside it). An input that fails lands as
# build-fuzz/campaign/<fuzzer>/crash-*: once its fault is mended, add it to
# fuzz/regressions/<name>/ so that the test command replays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-3600}
workers=${2:-$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))}
shift $(($# < 2 ? $# : 2))
fuzzers=("$@")
if [ ${#fuzzers[@]} -eq 0 ]; then fuzzers=(cam_packet_fuzz settings_file_fuzz); fi

cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPLENVAR_BUILD_TESTS=OFF \
  -DPLENVAR_BUILD_FUZZ=ON -DPLENVAR_SANITIZE=ON -DPLENVAR_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-fuzz" --parallel "$workers" --target "${fuzzers[@]}"

status=0
for name in "${fuzzers[@]}"; do
  work="$root/build-fuzz/campaign/$name"
  mkdir -p "$work/corpus"
  inputs=()
  for dir in "$root/fuzz/seeds/${name%_fuzz}" "$root/fuzz/regressions/${name%_fuzz}"; do
    if [ -d "$dir" ]; then inputs+=("$dir"); fi
  done
  echo "== $name: ${seconds}s in $workers jobs (logs in $work)"
  # libFuzzer writes each job's log (fuzz-N.log) into the folder it runs in.
  (cd "$work" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$root/build-fuzz/fuzz/$name" -jobs="$workers" -workers="$workers" -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix="$work/" corpus "${inputs[@]}") || status=1
done
exit $status
