#!/usr/bin/env bash
# One open run: launch a program, wait until its window named <name> is mapped, then end it with
# SIGTERM and wait for it. What is measured is the wait for the window; a window-manager close
# could stop at a question about unsaved drawings instead of ending the program.
#   start_until_shown.sh <x11_window_probe> <name> <program> [arguments...]
set -euo pipefail
probe="$1"
name="$2"
shift 2
"$@" >/dev/null 2>&1 &
program=$!
if ! "$probe" wait "$name" 600000 >/dev/null; then
  kill "$program" 2>/dev/null || true
  exit 1
fi
kill -TERM "$program"
wait "$program" || true
