#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs each of them; extra arguments go to every Google
# Benchmark program. The desktop start-up and view latency benchmarks run last, each on its own Xvfb
# servers.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

# The benchmark library and the outside peers the benchmarks measure against, beside what the
# tests use (ezdxf, GEOS, OpenSSL, librsvg, poppler, Xvfb):
# - the version store against git, the column database and the DWG text index against SQLite, the
#   spatial index and area selection against the Boost R-tree, the sun position against libnova,
#   the MCP JSON writer against nlohmann-json;
# - DXF parsing against dxflib's streaming reader; the DXF and DWG imports against LibreCAD's
#   headless dxf2pdf; the plot preflight against Shapely's STRtree; PDF and SVG export against
#   cairo's own surfaces (libcairo2-dev, already a build package); the leak screen's diffusion
#   against numpy; MAKE2D against Open CASCADE's hidden-line removal;
# - the window's answer to pan and wheel zoom through the DAMAGE extension (libxdamage-dev).
# The pictures of the SVG export and the review snapshot are set against ezdxf's drawing add-on
# with its matplotlib back end (scripts/fidelity_check.py), which the tests use too.
KV_BENCH_PACKAGES=(libbenchmark-dev git libsqlite3-dev libboost-dev libnova-dev nlohmann-json3-dev
                   libdxflib-dev librecad python3-shapely python3-numpy
                   libocct-modeling-data-dev libocct-modeling-algorithms-dev libtbb-dev
                   libxdamage-dev)

kv_install_missing "${KV_BUILD_PACKAGES[@]}" "${KV_TEST_PACKAGES[@]}" "${KV_BENCH_PACKAGES[@]}"
# The Node.js peers: rhino3dm (3DM), LibreDWG's WebAssembly build (DWG) and the MCP TypeScript
# SDK's own server (kalvenor_mcp), each from the node modules its package-lock.json pins.
kv_install_node_packages
# Without precompiled headers, so that every file is checked to include what it uses.
kv_build build/bench -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=ON \
  -DKV_PRECOMPILE_HEADERS=OFF

# A benchmark that fails does not stop the others; the failures are listed at the end.
failed=()
while read -r program; do
  echo "== ${program##*/}"
  "$program" "$@" || failed+=("${program##*/}")
done < <(find build/bench/bench build/bench/bin -type f -executable -name '*_bench' | sort)

echo "== scripts/fidelity_check.py"
/usr/bin/python3 scripts/fidelity_check.py --build build/bench --out build/bench/fidelity ||
  failed+=("scripts/fidelity_check.py")

echo "== app/startup.sh"
bench/app/startup.sh build/bench || failed+=("app/startup.sh")

echo "== app/view_latency.py"
bench/app/view_latency.py build/bench || failed+=("app/view_latency.py")

if [ ${#failed[@]} -ne 0 ]; then
  echo "Failed: ${failed[*]}" >&2
  exit 1
fi
