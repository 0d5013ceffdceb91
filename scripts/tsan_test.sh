#!/usr/bin/env bash
# Builds one test program under ThreadSanitizer in a tree of its own (build/tsan) and runs it; a
# data race fails the run. Only programs that need none of the libraries build quickly here.
#   scripts/tsan_test.sh <test target> [gtest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:?usage: scripts/tsan_test.sh <test target> [gtest arguments...]}"
shift
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_BUILD_TESTS=ON \
  -DKV_PRECOMPILE_HEADERS=OFF -DKV_UNITY_BUILD=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -g1" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
ninja -C build/tsan -j"${KV_JOBS:-3}" "$target"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  "$(find build/tsan -type f -name "$target" -perm -u+x | head -n 1)" --gtest_brief=1 "$@"
