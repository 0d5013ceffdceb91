#!/usr/bin/env bash
# Installs what is missing, builds in release mode and runs a program:
#   scripts/run.sh [program] [arguments...]     (default program: kalvenor, the desktop program)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

program="${1:-kalvenor}"
[ $# -gt 0 ] && shift

kv_install_missing "${KV_BUILD_PACKAGES[@]}"
kv_build build/release -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF

executable="build/release/bin/$program"
if [ ! -x "$executable" ]; then
  built=$(find build/release/bin -maxdepth 1 -type f -executable -printf '%f\n' 2>/dev/null | sort | paste -sd ' ' -)
  echo "Build finished. There is no program '$program' yet; programs built: ${built:-none}."
  exit 0
fi
exec "$executable" "$@"
