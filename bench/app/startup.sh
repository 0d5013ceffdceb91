#!/usr/bin/env bash
# Start-up of the desktop program beside LibreCAD 2.2 (Debian's librecad) measured the same way
# in the same run, each on a private Xvfb server with its own fresh HOME, twice: from launch
# until the window is mapped, and from launch until its first full frame is shown (Kalvenor: the
# window's background beside the rail and the drawing's at the canvas centre; LibreCAD: its
# toolbar and two points of its black drawing area). Each program is closed after the mark.
# hyperfine prints the times and the ratios.
#   bench/app/startup.sh [build folder]     (default build/bench; needs bin/kalvenor)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/common.sh
source bench/app/private_home.sh
build="${1:-build/bench}"

kalvenor="$build/bin/kalvenor"
probe=$(find "$build" -type f -name x11_window_probe -perm -u+x | head -n 1)
if [ ! -x "$kalvenor" ] || [ -z "$probe" ]; then
  echo "startup.sh: build $build first (bin/kalvenor and x11_window_probe are missing)" >&2
  exit 1
fi
# The peer and the tools are installed for this benchmark only.
kv_install_missing xvfb hyperfine
peer=librecad
if ! kv_install_missing librecad || ! command -v librecad >/dev/null; then
  echo "startup.sh: librecad could not be installed; Kalvenor is measured alone."
  peer=""
fi

root=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
kv_use_private_home "$root"

mkfifo "$root/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$root/display" >/dev/null 2>&1 &
server=$!
read -r -t 30 number < "$root/display"
export DISPLAY=":$number"

kalvenor_title='Kalvenor Vintorela v1.5.50f - *'
kalvenor_frame='62,300=F6F3EB 633,447=212825'
librecad_frame='700,50=F1F1F1 300,300=000000 450,600=000000'

echo "== start until the window is mapped"
run="bench/app/start_and_close.sh $probe"
commands=(-n kalvenor "$run '$kalvenor_title' $kalvenor")
[ -n "$peer" ] && commands+=(-n librecad "$run 'LibreCAD - *' librecad")
hyperfine --warmup 2 --runs 15 ${KV_HYPERFINE_OPTIONS:-} "${commands[@]}"

echo "== start until the first full frame"
run="bench/app/start_to_first_frame.sh $probe"
commands=(-n kalvenor "$run '$kalvenor_title' '$kalvenor_frame' $kalvenor")
[ -n "$peer" ] && commands+=(-n librecad "$run 'LibreCAD - *' '$librecad_frame' librecad")
hyperfine --warmup 2 --runs 15 ${KV_HYPERFINE_OPTIONS:-} "${commands[@]}"
