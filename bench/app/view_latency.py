#!/usr/bin/env python3
"""Pan and wheel zoom in the desktop program on a drawing of 200,000 lines beside the same on an
empty drawing, measured in the same run, each window on its own private Xvfb server with a fresh
HOME: from each XTEST event at the canvas centre to the change of the window's pixels that answers
it (x11_input_latency, through the DAMAGE extension). The drawing is a DXF of 400 rows of 500
unit lines written by our own writer, opened from the command line as a new user would, and
shown at its extents; the empty drawing is the window as it starts. The target: the 200,000-line
drawing answers within 50 ms of the empty one (medians).

Usage: bench/app/view_latency.py [build folder] [events per kind]
       (default build/release, 40 events; the build needs bin/kalvenor, x11_window_probe,
       x11_input_latency and open_bench_drawing)
"""

import os
import statistics
import subprocess
import sys
import tempfile

from window_bench import (CANVAS, CENTRE, ROOT, TITLE, WAIT_MS, arguments, find, on_own_server,
                          run, stop)

TARGET_MS = 50.0


def measure(tools, env, drawing, events):
    """The latencies in ms of wheel notches and pan steps of the window showing the drawing (none:
    the empty start)."""
    kalvenor, probe, latency = tools
    program = subprocess.Popen([kalvenor] + ([drawing] if drawing else []), env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        found = run([probe, "wait", TITLE, str(WAIT_MS)], env)
        if found.returncode != 0:
            sys.exit("view_latency.py: no window: %s" % found.stderr.decode())
        window = found.stdout.decode().split()[0]
        # The lines of the drawing cover the centre once its import has finished.
        shown = "%d,%d%s%s" % (CENTRE[0], CENTRE[1], "!=" if drawing else "=", CANVAS)
        if run([probe, "pixels", window, str(WAIT_MS), shown], env).returncode != 0:
            sys.exit("view_latency.py: the drawing never showed")
        times = {}
        for kind in ("wheel", "pan"):
            measured = run([latency, window, str(CENTRE[0]), str(CENTRE[1]), kind, str(events)],
                           env)
            if measured.returncode != 0:
                sys.exit("view_latency.py: %s" % measured.stderr.decode().strip())
            times[kind] = [float(line) for line in measured.stdout.decode().split()]
        return times
    finally:
        stop(program)


def summary(times):
    ordered = sorted(times)
    return statistics.median(ordered), ordered[int(0.9 * (len(ordered) - 1))]


def main():
    build, events, kalvenor = arguments(40)
    tools = (kalvenor, find(build, "x11_window_probe"), find(build, "x11_input_latency"))
    writer = find(build, "open_bench_drawing")
    subprocess.run(["bash", "-c", "source scripts/common.sh && kv_install_missing xvfb"],
                   cwd=ROOT, check=True)

    with tempfile.TemporaryDirectory(prefix="kalvenor-view-latency-") as root:
        kvbin, dxf = os.path.join(root, "lines.kvbin"), os.path.join(root, "lines.dxf")
        subprocess.run([writer, kvbin, dxf, "400", "500", "-250"], check=True)
        empty = on_own_server(root, "empty", lambda env: measure(tools, env, None, events))
        lines = on_own_server(root, "lines", lambda env: measure(tools, env, dxf, events))

    print("view latency, XTEST event to the answering frame, %d events each (median / 90th "
          "percentile):" % events)
    for kind, name in (("wheel", "wheel zoom"), ("pan", "pan")):
        empty_median, empty_p90 = summary(empty[kind])
        lines_median, lines_p90 = summary(lines[kind])
        print("%s: 200,000 lines %.1f / %.1f ms, empty drawing %.1f / %.1f ms: %+.1f ms "
              "(target within %.0f ms)" % (name, lines_median, lines_p90, empty_median,
                                          empty_p90, lines_median - empty_median, TARGET_MS))


if __name__ == "__main__":
    main()
