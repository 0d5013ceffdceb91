#!/usr/bin/env bash
# One run to the first full frame: launch a program, wait until its window named <name> is mapped
# and then until the given pixels of that window show their colours, close it as a window manager
# does (WM_DELETE_WINDOW) and wait for the program to end.
#   start_to_first_frame.sh <x11_window_probe> <name> "<x>,<y>=<RRGGBB> ..." <program> [arguments...]
set -euo pipefail
probe="$1"
name="$2"
read -r -a pixels <<< "$3"
shift 3
"$@" >/dev/null 2>&1 &
program=$!
if ! found=$("$probe" wait "$name" 30000) || ! "$probe" pixels "${found%% *}" 30000 "${pixels[@]}"; then
  kill "$program" 2>/dev/null || true
  exit 1
fi
"$probe" close "${found%% *}"
wait "$program"
