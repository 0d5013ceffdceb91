#!/usr/bin/env python3
"""Opening a drawing of 1,000,000 lines in the desktop program beside LibreCAD 2.2 (Debian's
librecad), each on its own private Xvfb server with a fresh HOME, in the same run.

- kalvenor: its .kvbin through Ctrl+O (the path typed into GTK's Open dialog; the clock starts
  with the Return that confirms it) to the first screenshot that shows the lines;
- LibreCAD: started on the DXF twin of the same drawing, written by our own DXF writer, to the
  title that names the file, which it sets once the document has loaded, minus its empty start
  (launch to its main window), measured in the same run. Its drawing area paints nothing on
  Xvfb (it stays black, without even the grid), so no drawn pixel can mark its end; its figure
  therefore leaves out drawing the lines, which ours includes.

It also reports kalvenor's switch between two such tabs (Ctrl+Tab to the first frame of the other
drawing) and the peak resident memory (VmHWM) of both programs.

Usage: bench/app/open_bench.py [build folder] [runs]    (default build/release, 3 runs)
The build needs bin/kalvenor, x11_window_probe and open_bench_drawing.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

from window_bench import (CANVAS, CENTRE, ROOT, TITLE, WAIT_MS, arguments, find, on_own_server,
                          run, stop)

# Points of the two drawings' blocks at one pixel per unit: drawing A covers x -500..500,
# drawing B x -560..-60, both y -350..350.
IN_A_ONLY = (CENTRE[0] + 300, CENTRE[1] + 100)
IN_BOTH = (CENTRE[0] - 300, CENTRE[1] - 100)


def wait_window(probe, env, title):
    found = run([probe, "wait", title, str(WAIT_MS)], env)
    if found.returncode != 0:
        sys.exit("open_bench.py: no window %r: %s" % (title, found.stderr.decode()))
    window, x, y, width, height, _ = found.stdout.decode().split()
    return window, int(width), int(height)


def wait_pixels(probe, env, window, *pixels):
    waited = run([probe, "pixels", window, str(WAIT_MS)] + list(pixels), env)
    if waited.returncode != 0:
        sys.exit("open_bench.py: the pixels %s never showed" % " ".join(pixels))


def keys(env, window, *names):
    run(["xdotool", "windowfocus", "--sync", window], env)
    for name in names:
        run(["xdotool", "key", name], env)


def peak_rss_mib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def dialog_gone(env, seconds):
    """Whether no window named "Open" is mapped any more within the given time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if run(["xdotool", "search", "--onlyvisible", "--name", "^Open$"], env).returncode != 0:
            return True
    return False


def open_in_kalvenor(probe, env, window, path):
    """Ctrl+O and the path typed into the location entry; the time of the Return that
    confirmed it. The chooser completes the name while it reads the folder, and a Return that
    comes before only finishes the name, so the entry is filled again a bounded number of
    times."""
    keys(env, window, "ctrl+o")
    chooser, _, _ = wait_window(probe, env, "Open")
    for _ in range(5):
        keys(env, chooser, "ctrl+l", "ctrl+a")
        run(["xdotool", "type", "--delay", "2", path], env)
        run(["xdotool", "windowfocus", "--sync", chooser], env)
        start = time.monotonic()
        run(["xdotool", "key", "Return"], env)
        if dialog_gone(env, 60.0):
            return start
    sys.exit("open_bench.py: the Open dialog did not take %s" % path)


def differs(point):
    return "%d,%d!=%s" % (point[0], point[1], CANVAS)


def equals(point):
    return "%d,%d=%s" % (point[0], point[1], CANVAS)


def measure_kalvenor(kalvenor, probe, env, drawing_a, drawing_b):
    program = subprocess.Popen([kalvenor], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        window, _, _ = wait_window(probe, env, TITLE)
        wait_pixels(probe, env, window, equals(CENTRE))
        start = open_in_kalvenor(probe, env, window, drawing_a)
        wait_pixels(probe, env, window, differs(CENTRE), differs(IN_A_ONLY), differs(IN_BOTH))
        opened = time.monotonic() - start
        open_in_kalvenor(probe, env, window, drawing_b)
        wait_pixels(probe, env, window, equals(IN_A_ONLY), differs(IN_BOTH))
        switches = []
        for target in (differs(IN_A_ONLY), equals(IN_A_ONLY)) * 2:
            run(["xdotool", "windowfocus", "--sync", window], env)
            start = time.monotonic()
            run(["xdotool", "key", "ctrl+Tab"], env)
            wait_pixels(probe, env, window, target, differs(IN_BOTH))
            switches.append(time.monotonic() - start)
        return opened, statistics.median(switches), peak_rss_mib(program.pid)
    finally:
        stop(program)


def librecad_start(env, arguments, title):
    """Seconds from launch to a main window titled title, and the peak resident memory."""
    start = time.monotonic()
    program = subprocess.Popen(["librecad"] + arguments, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        while run(["xdotool", "search", "--onlyvisible", "--name", title], env).returncode != 0:
            if program.poll() is not None or time.monotonic() - start > WAIT_MS / 1000:
                sys.exit("open_bench.py: LibreCAD never showed %r" % title)
            time.sleep(0.05)
        return time.monotonic() - start, peak_rss_mib(program.pid)
    finally:
        stop(program)


def skip_librecad_greeting(env):
    """LibreCAD greets a new user with a set-up dialog before its main window."""
    config = os.path.join(env["XDG_CONFIG_HOME"], "LibreCAD")
    os.makedirs(config)
    with open(os.path.join(config, "LibreCAD.conf"), "w") as conf:
        conf.write("[Startup]\nFirstLoad=0\n")


def main():
    build, runs, kalvenor = arguments(3)
    probe = find(build, "x11_window_probe")
    writer = find(build, "open_bench_drawing")
    subprocess.run(["bash", "-c", "source scripts/common.sh && kv_install_missing xvfb xdotool "
                    "librecad"], cwd=ROOT, check=True)

    with tempfile.TemporaryDirectory(prefix="kalvenor-open-bench-") as root:
        a_kvbin, a_dxf = os.path.join(root, "a.kvbin"), os.path.join(root, "a.dxf")
        b_kvbin, b_dxf = os.path.join(root, "b.kvbin"), os.path.join(root, "b.dxf")
        subprocess.run([writer, a_kvbin, a_dxf, "1000", "1000", "-500"], check=True)
        subprocess.run([writer, b_kvbin, b_dxf, "2000", "500", "-560"], check=True)
        print("drawing: 1,000,000 lines; a.kvbin %.1f MB, a.dxf %.1f MB"
              % (os.path.getsize(a_kvbin) / 1e6, os.path.getsize(a_dxf) / 1e6))

        kalvenor_runs, librecad_runs = [], []
        for index in range(runs):
            kalvenor_runs.append(on_own_server(
                root, "k%d" % index,
                lambda env: measure_kalvenor(kalvenor, probe, env, a_kvbin, b_kvbin),
                skip_librecad_greeting))
            empty, _ = on_own_server(root, "le%d" % index,
                                     lambda env: librecad_start(env, [], "^LibreCAD$"),
                                     skip_librecad_greeting)
            loaded, rss = on_own_server(
                root, "lf%d" % index,
                lambda env: librecad_start(env, [a_dxf], r"^LibreCAD - \[a\.dxf\]$"),
                skip_librecad_greeting)
            librecad_runs.append((loaded - empty, rss))

        k_open = statistics.median(r[0] for r in kalvenor_runs)
        k_switch = statistics.median(r[1] for r in kalvenor_runs)
        k_rss = max(r[2] for r in kalvenor_runs)
        l_open = statistics.median(r[0] for r in librecad_runs)
        l_rss = max(r[1] for r in librecad_runs)
        print("open (median of %d):" % runs)
        print("  kalvenor .kvbin via Ctrl+O to the lines drawn  %8.3f s" % k_open)
        print("  librecad .dxf to its title (minus start)       %8.3f s" % l_open)
        print("  ratio librecad / kalvenor                      %8.3f" % (l_open / k_open))
        print("tab switch (Ctrl+Tab between two 1,000,000-line tabs): %.3f s" % k_switch)
        print("peak RSS: kalvenor %.0f MiB (two drawings open), librecad %.0f MiB"
              % (k_rss, l_rss))


if __name__ == "__main__":
    main()
