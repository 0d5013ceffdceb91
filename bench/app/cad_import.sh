#!/usr/bin/env bash
# A DXF opened from the command line, beside LibreCAD 2.2 (Debian's librecad) measured the same
# way in the same run, each program on a private Xvfb server of its own with its own fresh HOME:
# `kalvenor d.dxf` from launch until its window title names the new tab, against `librecad d.dxf`
# until its title names the file (each then ended with SIGTERM), for drawings of 10^4, 10^5 and
# 10^6 lines and polylines that ezdxf writes here. hyperfine prints the times and the ratios. Then, for the 10^6 drawing, the
# longest time the window's thread left a ping (sent every 10 ms) unanswered from launch until the
# drawing is shown, and the peak resident memory of each program.
#   bench/app/cad_import.sh [build folder] [sizes...]   (default build/bench; needs bin/kalvenor)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/common.sh
source bench/app/private_home.sh
build="${1:-build/bench}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(10000 100000 1000000)

kalvenor="$(realpath "$build/bin/kalvenor")"
probe=$(find "$build" -type f -name x11_window_probe -perm -u+x | head -n 1)
if [ ! -x "$kalvenor" ] || [ -z "$probe" ]; then
  echo "cad_import.sh: build $build first (bin/kalvenor and x11_window_probe are missing)" >&2
  exit 1
fi
probe="$(realpath "$probe")"
# The peer and the tools are installed for this benchmark only.
kv_install_missing xvfb hyperfine python3-ezdxf
peer=librecad
if ! kv_install_missing librecad || ! command -v librecad >/dev/null; then
  echo "cad_import.sh: librecad could not be installed; Kalvenor is measured alone."
  peer=""
fi

root=$(mktemp -d)
servers=()
cleanup() {
  for server in "${servers[@]}"; do kill "$server" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT
kv_use_private_home "$root"

# Starts a private server and prints its display name.
start_server() {
  local fifo="$root/display.$1"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  servers+=($!)
  local number
  read -r -t 30 number < "$fifo"
  echo ":$number"
}
kalvenor_display=$(start_server kalvenor)
librecad_display=$(start_server librecad)

kalvenor_title='Kalvenor Vintorela v1.5.50f - d.dxf'
librecad_title='LibreCAD - [d.dxf]'
run="$(realpath bench/app/start_until_shown.sh) $probe"
for size in "${sizes[@]}"; do
  folder="$root/drawing-$size"
  mkdir "$folder"
  /usr/bin/python3 tests/app/ezdxf_drawing.py grid "$size" "$folder/d.dxf"
  echo "== $size lines and polylines: launch until the title names the drawing"
  commands=(-n "kalvenor $size" "cd $folder && DISPLAY=$kalvenor_display $run '$kalvenor_title' $kalvenor d.dxf")
  [ -n "$peer" ] && commands+=(-n "librecad $size" "cd $folder && DISPLAY=$librecad_display $run '$librecad_title' librecad d.dxf")
  hyperfine --warmup 1 --runs "${KV_CAD_IMPORT_RUNS:-5}" ${KV_HYPERFINE_OPTIONS:-} "${commands[@]}"
done

# One run of a program on its display: the longest unanswered ping until the drawing shows, and
# the peak resident set once it does.
stall_and_memory() {
  local name="$1" display="$2" title="$3"
  shift 3
  (cd "$folder" && DISPLAY="$display" exec "$@" >/dev/null 2>&1) &
  local program=$!
  local window
  window=$(DISPLAY="$display" "$probe" wait "$name" 60000)
  local stall
  stall=$(DISPLAY="$display" "$probe" stall "${window%% *}" "$title" 600000)
  local peak
  peak=$(awk '/VmHWM/ {print $2, $3}' "/proc/$program/status")
  echo "$title: longest stall ${stall} ms, peak RSS $peak"
  kill -TERM "$program"
  wait "$program" || true
}
largest="${sizes[-1]}"
folder="$root/drawing-$largest"
echo "== $largest lines and polylines: the window's thread and memory"
stall_and_memory 'Kalvenor Vintorela v1.5.50f - *' "$kalvenor_display" "$kalvenor_title" "$kalvenor" d.dxf
[ -n "$peer" ] && stall_and_memory 'LibreCAD*' "$librecad_display" "$librecad_title" librecad d.dxf
