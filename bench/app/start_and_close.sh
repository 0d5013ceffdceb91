#!/usr/bin/env bash
# One start-up run: launch a program, wait until its window named <name> is mapped, close it as a
# window manager does (WM_DELETE_WINDOW) and wait for the program to end.
#   start_and_close.sh <x11_window_probe> <name> <program> [arguments...]
set -euo pipefail
probe="$1"
name="$2"
shift 2
"$@" >/dev/null 2>&1 &
program=$!
if ! found=$("$probe" wait "$name" 30000); then
  kill "$program" 2>/dev/null || true
  exit 1
fi
"$probe" close "${found%% *}"
wait "$program"
