#!/usr/bin/env bash
# Installs what is missing, builds in release mode and runs a program:
#   scripts/run.sh [program] [arguments...]     (default program: kalvenor, the desktop program)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

program="${1:-kalvenor}"
[ $# -gt 0 ] && shift

kv_install_missing "${KV_BUILD_PACKAGES[@]}"
kv_install_node_packages
kv_build build/release -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF

built_programs() {
  find build/release/bin -maxdepth 1 -type f -executable -printf '%f\n' 2>/dev/null | sort | paste -sd ' ' -
}

# The desktop program needs a display; on a headless machine the console program does the job.
if [ "$program" = kalvenor ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if [ -x build/release/bin/kalvenor_cli ]; then
    echo "No display: starting the console program kalvenor_cli instead of the desktop window."
    exec build/release/bin/kalvenor_cli "$@"
  fi
  built=$(built_programs)
  echo "No display for the desktop window, and the console program kalvenor_cli does not exist yet; programs built: ${built:-none}."
  exit 0
fi

executable="build/release/bin/$program"
if [ ! -x "$executable" ]; then
  built=$(built_programs)
  echo "Build finished. There is no program '$program' yet; programs built: ${built:-none}."
  exit 0
fi
exec "$executable" "$@"
