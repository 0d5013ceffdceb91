#!/usr/bin/env bash
# Runs every GoogleTest program of a built test tree whole, three times, each time in another
# shuffled order, to find cases that depend on the order or the process they run in:
#   scripts/shuffle_tests.sh [build folder] [seed...]     (default: build/test, three fresh seeds)
# A failing run prints its seed; GTEST_RANDOM_SEED=<seed> with GTEST_SHUFFLE=1 repeats its order.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

folder="${1:-build/test}"
[ $# -gt 0 ] && shift
seeds=("$@")
if [ ${#seeds[@]} -eq 0 ]; then
  # GoogleTest takes seeds from 1 to 99999.
  seeds=($((RANDOM % 99999 + 1)) $((RANDOM % 99999 + 1)) $((RANDOM % 99999 + 1)))
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=()
for seed in "${seeds[@]}"; do
  echo "== seed $seed"
  GTEST_SHUFFLE=1 GTEST_RANDOM_SEED="$seed" \
    ctest --test-dir "$folder" -L gtest --output-on-failure --no-tests=error -j "$(kv_jobs)" ||
    failed+=("$seed")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed with seeds: ${failed[*]}"
  exit 1
fi
