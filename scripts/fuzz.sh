#!/usr/bin/env bash
# Fuzzes the readers: builds the fuzz targets with clang, libFuzzer and the
# sanitizers, then runs each for the given minutes (default 1), starting from
# its seed corpus. With target names after the minutes, only those run
# (e.g. `fuzz.sh 10 fuzz_result_page`); otherwise every target does. New inputs
# go to build-fuzz/corpus/<target>; a crash leaves its input in
# build-fuzz/crashes/ (keep it in tests/fuzz/corpus/<target> with the fix).
# Prints each target's execution count. BUILD_JOBS limits the build's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-1}
shift || true
targets=("$@")
source ./scripts/setup.sh
PACKAGES+=(clang)
install_packages
CC=clang CXX=clang++ build_fresh build-fuzz -DVELMORA_FUZZ=ON -DVELMORA_SANITIZE=ON -- velmora_fuzz_targets
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
mkdir -p build-fuzz/crashes
status=0
for seeds in tests/fuzz/corpus/*/; do
  target=$(basename "$seeds")
  if [ ${#targets[@]} -gt 0 ] && [[ ! " ${targets[*]} " =~ " $target " ]]; then continue; fi
  work=build-fuzz/corpus/$target
  mkdir -p "$work"
  log=build-fuzz/$target.log
  if ./build-fuzz/bin/"$target" -max_total_time=$((minutes * 60)) -print_final_stats=1 \
       -artifact_prefix=build-fuzz/crashes/"$target"- "$work" "$seeds" >"$log" 2>&1; then
    result=ok
  else
    result=CRASH; status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  echo "$target: $result, $runs executions"
done
exit "$status"
