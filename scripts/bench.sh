#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs each of them; extra arguments go to every Google
# Benchmark program. The desktop start-up benchmark runs last, on its own Xvfb server.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

kv_install_missing "${KV_BUILD_PACKAGES[@]}" "${KV_TEST_PACKAGES[@]}"
kv_install_node_packages
kv_build build/bench -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=ON

find build/bench/bench -type f -executable -name '*_bench' | sort | while read -r program; do
  echo "== ${program##*/}"
  "$program" "$@"
done

echo "== app/startup.sh"
bench/app/startup.sh build/bench
