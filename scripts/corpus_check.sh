#!/usr/bin/env bash
# Runs every drawing of the shared corpus of real drawings through kalvenor_cli (import, SAVE .dxf,
# SAVE .kvbin and EXPORTDWG, each opened and saved again, ezdxf reading the source and the DXF
# saves) and compares the outcomes with tests/corpus/expected.tsv and expected_kinds.tsv.
#
#   scripts/corpus_check.sh [--update] [--jobs N] [--cli PROGRAM] [DRAWING ...]
#
# KV_CORPUS_DIR names the corpus folder; by default it is the "shared/corpus" folder beside the
# checkout. --update rewrites the expectations (only the named drawings' rows when some are
# named); review every changed row. Exits 77 when the corpus folder does not exist.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
corpus="${KV_CORPUS_DIR:-$repo/../shared/corpus}"
cli="$repo/build/test/bin/kalvenor_cli"
jobs=2
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cli) cli="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
if [ ! -d "$corpus" ]; then
  echo "corpus check skipped: the corpus folder $corpus does not exist (set KV_CORPUS_DIR)"
  exit 77
fi
if [ ! -x "$cli" ]; then
  echo "corpus check: $cli is not an executable program (build kalvenor_cli or pass --cli)" >&2
  exit 2
fi
exec /usr/bin/python3 "$repo/tests/corpus/run_corpus.py" --cli "$cli" --corpus "$corpus" \
  --expected "$repo/tests/corpus/expected.tsv" --jobs "$jobs" ${args[@]+"${args[@]}"}
