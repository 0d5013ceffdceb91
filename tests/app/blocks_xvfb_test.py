#!/usr/bin/env python3
"""Block instances on the canvas of the desktop program, on a private Xvfb server with a fresh
HOME:

1. `kalvenor blocks.dxf` (written by ezdxf here): four red squares of blocks nested three deep on
   the left, a 3 x 4 array insert of green squares in the middle and a blue square scaled 4 times
   on the right show in their colours, left to right, once a wheel step has taken the
   fitted-bounds frame away. Skipped when no Python with ezdxf is installed: the test then
   ends with exit code 77 once part 2 passed.
2. clipped.kvbin (kvbin_fixture), opened through Ctrl+O: a red 200 x 200 square block at
   (-300, -100) shows whole, and its copy at (50, -100), clipped to the block's left half, shows
   its left edge and the left half of its top and bottom edges but not its right edge.

Usage: blocks_xvfb_test.py <kalvenor> <x11_window_probe> <kvbin_fixture> <lsan-suppressions>
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from xvfb_session import (  # noqa: E402
    SKIPPED, WAIT_SECONDS, find_window, private_environment, xvfb_display)
import cad_import_xvfb_test as cad  # noqa: E402
import tabs_xvfb_test as tabs  # noqa: E402
import window_screen as window  # noqa: E402

TITLE = "Kalvenor Vintorela v1.5.50f - "


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def canvas_pixels(env, geometry):
    """The canvas as rows of (r, g, b), from its top left."""
    _, x, y, _, _ = geometry
    left, top, right, bottom = cad.CANVAS_RECT
    width, height = right - left, bottom - top
    rgb = window.crop(env, x + left, y + top, width, height, "rgb")
    return [[tuple(rgb[(row * width + column) * 3:(row * width + column) * 3 + 3])
             for column in range(width)] for row in range(height)]


COLOURS = {"red": lambda p: p[0] > 150 and p[1] < 90 and p[2] < 90,
           "green": lambda p: p[1] > 150 and p[0] < 90 and p[2] < 90,
           "blue": lambda p: p[2] > 150 and p[0] < 90 and p[1] < 90}


def colour_columns(pixels):
    """Per colour, how many pixels are clearly of it and the first and last column they lie in."""
    found = {name: [0, None, None] for name in COLOURS}
    for row in pixels:
        for column, p in enumerate(row):
            for name, test in COLOURS.items():
                if test(p):
                    entry = found[name]
                    entry[0] += 1
                    entry[1] = column if entry[1] is None else min(entry[1], column)
                    entry[2] = column if entry[2] is None else max(entry[2], column)
    return found


def check_dxf_blocks(kalvenor, probe, env, folder):
    """False when it could not run (no Python with ezdxf), True once it passed."""
    written = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "ezdxf_drawing.py"), "blocks",
                              os.path.join(folder, "blocks.dxf")],
                             capture_output=True, timeout=WAIT_SECONDS)
    if written.returncode == 3:
        print("part 1 skipped: no Python with ezdxf")
        return False
    if written.returncode != 0:
        fail("ezdxf could not write blocks.dxf: " + written.stderr.decode())
    with cad.running(kalvenor, env, folder, "blocks.dxf"):
        geometry = find_window(probe, env, TITLE + "blocks.dxf", WAIT_SECONDS * 1000)
        if not geometry:
            fail("no window for blocks.dxf appeared")
        _, x, y, _, _ = geometry
        subprocess.run(["xdotool", "mousemove", str(x + cad.CENTRE[0]), str(y + cad.CENTRE[1]),
                        "click", "5"], env=env, check=True, timeout=WAIT_SECONDS)

        # A frame follows the wheel; look again a bounded number of times.
        for _ in range(50):
            found = colour_columns(canvas_pixels(env, geometry))
            if found["red"][0] > 300 and found["green"][0] > 1000 and found["blue"][0] > 300:
                break
        else:
            fail("the blocks do not show in their colours: %r" % found)
        if not found["red"][2] < found["green"][1] or not found["green"][2] < found["blue"][1]:
            fail("the colours are not left, middle and right: %r" % found)
    return True


def red(pixel):
    return pixel[0] > 150 and pixel[1] < 90 and pixel[2] < 90


def check_clipped_instance(kalvenor, probe, fixture, env, folder):
    path = os.path.join(folder, "clipped.kvbin")
    tabs.fixture(fixture, "clipped", path)
    with cad.running(kalvenor, env, folder):
        found = find_window(probe, env, TITLE + "Untitled", WAIT_SECONDS * 1000)
        if not found:
            fail("the program showed no window")
        tabs.open_through_dialog(probe, env, found[0], path, TITLE + "clipped.kvbin")
        cx = window.CENTRE[0] - cad.CANVAS_RECT[0]
        cy = window.CENTRE[1] - cad.CANVAS_RECT[1]

        # One unit is one pixel around the drawing's origin at the canvas centre; y grows up.
        def edge(pixels, x, y):
            return any(red(pixels[cy - y + dy][cx + x + dx]) for dx in (-1, 0, 1)
                       for dy in (-1, 0, 1))

        kept = ((-300, 0), (-100, 0), (50, 0), (-200, 100), (100, 100), (100, -100))
        for _ in range(50):
            pixels = canvas_pixels(env, found)
            if all(edge(pixels, x, y) for x, y in kept):
                break
        else:
            fail("the plain square or the kept half of the clipped one does not show")
        for x, y in ((250, 0), (200, 100), (200, -100)):
            if edge(pixels, x, y):
                fail("the clipped square shows at (%d, %d), outside its clip" % (x, y))


def main():
    kalvenor, probe, fixture, suppressions = sys.argv[1:5]
    with tempfile.TemporaryDirectory(prefix="kalvenor-blocks-xvfb-") as root:
        folder = os.path.join(root, "drawings")
        os.makedirs(folder)
        env = private_environment(os.path.join(root, "session"), suppressions)
        with xvfb_display(env):
            checked_dxf = check_dxf_blocks(kalvenor, probe, env, folder)
            check_clipped_instance(kalvenor, probe, fixture, env, folder)
    if not checked_dxf:
        sys.exit(SKIPPED)
    print("ok")


if __name__ == "__main__":
    main()
