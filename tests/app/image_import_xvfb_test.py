#!/usr/bin/env python3
"""IMPORTIMAGE in the desktop program on a private Xvfb server with a fresh HOME: with the pointer
outside the window, the command typed on the command line opens the toolkit's file dialog, which
xdotool drives (Ctrl+L, the path of a magenta 1000 x 500 PNG, Return); the picture lands as a
block 320 by 160 pixels centred on the view.

Usage: image_import_xvfb_test.py <kalvenor> <x11_window_probe> <lsan-suppressions>
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb_session import (  # noqa: E402
    WAIT_SECONDS, choose_file, close_discarding_changes, find_window, private_environment,
    screen_rgb, started_program, type_line, xdotool, xvfb_display)

TITLE = "Kalvenor Vintorela v1.5.50f - Untitled"
DIALOG = "Import Image"
# The canvas at 1500 x 920 (left, top, right, bottom) and its centre.
CANVAS_RECT = (67, 90, 1199, 804)
CENTRE = (633, 447)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def magenta_box(env, geometry):
    """(left, top, right, bottom) in window pixels of the canvas's magenta pixels, or None."""
    _, x, y, _, _ = geometry
    left, top, right, bottom = CANVAS_RECT
    width = right - left
    rgb = screen_rgb(env, x + left, y + top, width, bottom - top)
    box = None
    for i in range(0, len(rgb), 3):
        if rgb[i] > 240 and rgb[i + 1] < 20 and rgb[i + 2] > 240:
            px, py = left + (i // 3) % width, top + (i // 3) // width
            box = (px, py, px, py) if box is None else (
                min(box[0], px), min(box[1], py), max(box[2], px), max(box[3], py))
    return box


def check_image(kalvenor, probe, env, folder, png):
    with started_program([kalvenor], env, folder) as program:
        geometry = find_window(probe, env, TITLE, WAIT_SECONDS * 1000)
        if not geometry:
            fail("no main window titled %r appeared" % TITLE)
        window = geometry[0]
        xdotool(env, "mousemove", "1919", "1079")
        xdotool(env, "windowfocus", "--sync", window)
        type_line(env, "IMPORTIMAGE")
        if not choose_file(probe, env, DIALOG, png):
            fail("IMPORTIMAGE opened no %r dialog, or it took no file" % DIALOG)
        box = None
        for _ in range(50):
            box = magenta_box(env, geometry)
            if box:
                break
        if not box:
            fail("no magenta picture shows on the canvas")
        width, height = box[2] - box[0] + 1, box[3] - box[1] + 1
        centre = ((box[0] + box[2]) / 2, (box[1] + box[3]) / 2)
        if abs(width - 320) > 3 or abs(height - 160) > 3:
            fail("the picture is %d x %d pixels, not 320 x 160" % (width, height))
        if abs(centre[0] - CENTRE[0]) > 3 or abs(centre[1] - CENTRE[1]) > 3:
            fail("the picture is centred at %s, not on the view's centre %s" % (centre, CENTRE))
        problem = close_discarding_changes(program, probe, env, window)
        if problem:
            fail(problem)


def main():
    kalvenor, probe, suppressions = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="kalvenor-image-xvfb-") as root:
        folder = os.path.join(root, "drawings")
        os.makedirs(folder)
        png = os.path.join(folder, "magenta.png")
        subprocess.run(["convert", "-size", "1000x500", "xc:magenta", png], check=True,
                       timeout=WAIT_SECONDS)
        env = private_environment(os.path.join(root, "session"), suppressions)
        with xvfb_display(env):
            check_image(kalvenor, probe, env, folder, png)
    print("PASS")


if __name__ == "__main__":
    main()
