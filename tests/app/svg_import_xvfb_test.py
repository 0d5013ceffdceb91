#!/usr/bin/env python3
"""IMPORTSVG in the desktop program on a private Xvfb server with a fresh HOME: the command typed
on the command line opens the toolkit's file dialog, which xdotool drives (Ctrl+L, the path of an
SVG file with a red line and one element the import leaves out, Return); the report box names the
limitation, and once it is closed and the selection cleared the canvas shows the red line fitted
into the view.

Usage: svg_import_xvfb_test.py <kalvenor> <x11_window_probe> <lsan-suppressions>
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb_session import (  # noqa: E402
    WAIT_SECONDS, choose_file, close_discarding_changes, find_window, private_environment,
    screen_rgb, started_program, type_line, xdotool, xvfb_display)

TITLE = "Kalvenor Vintorela v1.5.50f - Untitled"
DIALOG = "Import SVG"
REPORT = "SVG safe import report"
# The canvas at 1500 x 920 (left, top, right, bottom).
CANVAS_RECT = (67, 90, 1199, 804)
SVG = ('<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">'
       '<line x1="10" y1="50" x2="190" y2="50" stroke="red" stroke-width="2"/><a/></svg>')


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def red_canvas_pixels(env, geometry):
    """Pixels of the canvas in a clear red: a one-pixel red line over the dark canvas shows as
    about (161, 17, 16) where it falls between two pixel rows."""
    _, x, y, _, _ = geometry
    left, top, right, bottom = CANVAS_RECT
    rgb = screen_rgb(env, x + left, y + top, right - left, bottom - top)
    return sum(1 for i in range(0, len(rgb), 3)
               if rgb[i] > 140 and rgb[i + 1] < 60 and rgb[i + 2] < 60)


def check_import(kalvenor, probe, env, folder, svg):
    with started_program([kalvenor], env, folder) as program:
        geometry = find_window(probe, env, TITLE, WAIT_SECONDS * 1000)
        if not geometry:
            fail("no main window titled %r appeared" % TITLE)
        window = geometry[0]
        if red_canvas_pixels(env, geometry) != 0:
            fail("the empty canvas already shows red pixels")
        xdotool(env, "windowfocus", "--sync", window)
        type_line(env, "IMPORTSVG")
        if not choose_file(probe, env, DIALOG, svg):
            fail("IMPORTSVG opened no %r dialog, or it took no file" % DIALOG)
        report = find_window(probe, env, REPORT, WAIT_SECONDS * 1000)
        if not report:
            fail("the import showed no %r box" % REPORT)
        xdotool(env, "windowfocus", "--sync", report[0])
        xdotool(env, "key", "Return")
        # What the import added is selected; Esc clears the selection to show its own colour.
        xdotool(env, "windowfocus", "--sync", window)
        xdotool(env, "key", "Escape")
        shown = 0
        for _ in range(50):
            shown = red_canvas_pixels(env, geometry)
            if shown > 500:
                break
        if shown <= 500:
            fail("the canvas shows %d red pixels, not the fitted line" % shown)
        problem = close_discarding_changes(program, probe, env, window)
        if problem:
            fail(problem)


def main():
    kalvenor, probe, suppressions = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="kalvenor-svg-xvfb-") as root:
        folder = os.path.join(root, "drawings")
        os.makedirs(folder)
        svg = os.path.join(folder, "red_line.svg")
        with open(svg, "w", encoding="ascii") as out:
            out.write(SVG)
        env = private_environment(os.path.join(root, "session"), suppressions)
        with xvfb_display(env):
            check_import(kalvenor, probe, env, folder, svg)
    print("PASS")


if __name__ == "__main__":
    main()
