#!/usr/bin/env python3
"""IMPORT3DM in the desktop program on a private Xvfb server with a fresh HOME: the command typed
on the command line opens the toolkit's file dialog, which xdotool drives (Ctrl+L, the path of a
red circle rhino3dm wrote, Return); the model merges into the empty drawing and the canvas shows
red pixels around its centre, where it showed none before. Closing then asks about the changed
drawing.

Usage: threedm_xvfb_test.py <kalvenor> <x11_window_probe> <lsan-suppressions> <node>
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb_session import (  # noqa: E402
    WAIT_SECONDS, close_discarding_changes, find_window, private_environment, red_canvas_pixels,
    started_program, still_shown, type_line, xdotool, xvfb_display)

HERE = os.path.dirname(os.path.abspath(__file__))
WRITE_MODELS = os.path.join(HERE, "..", "exchange", "threedm", "write_models.js")
TITLE = "Kalvenor Vintorela v1.5.50f - Untitled"
DIALOG = "Import 3DM"
# The canvas at 1500 x 920 (left, top, right, bottom) and its centre.
CANVAS_RECT = (67, 90, 1199, 804)
CENTRE = (633, 447)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def red_pixels(env, geometry):
    return red_canvas_pixels(env, geometry, CANVAS_RECT)


def check_import(kalvenor, probe, env, folder, model):
    with started_program([kalvenor], env, folder) as program:
        geometry = find_window(probe, env, TITLE, WAIT_SECONDS * 1000)
        if not geometry:
            fail("no main window titled %r appeared" % TITLE)
        window, x, y = geometry[0], geometry[1], geometry[2]
        before = red_pixels(env, geometry)
        if before != 0:
            fail("the empty canvas already shows %d red pixels" % before)

        xdotool(env, "windowfocus", "--sync", window)
        type_line(env, "IMPORT3DM")
        dialog = find_window(probe, env, DIALOG, WAIT_SECONDS * 1000)
        if not dialog:
            fail("IMPORT3DM opened no %r dialog" % DIALOG)
        # The chooser fills its location entry's completion while it reads the folder, and a
        # Return that comes before may only finish the name: the entry is filled again a bounded
        # number of times. A wheel step then takes the red frame of the fitted bounds away; the
        # circle stays. The import runs the bridge and a frame follows: look again until the
        # circle shows or the wait runs out, as a loaded machine may take seconds.
        shown = 0
        for _ in range(3):
            xdotool(env, "windowfocus", "--sync", dialog[0])
            for key in ("ctrl+l", "ctrl+a"):
                xdotool(env, "key", "--delay", "20", key)
            xdotool(env, "windowfocus", "--sync", dialog[0])
            xdotool(env, "type", "--delay", "5", model)
            xdotool(env, "key", "--delay", "20", "Return")
            # The chooser closes once it has read the name; the import and a frame follow.
            if find_window(probe, env, DIALOG, 100) and still_shown(probe, env, DIALOG):
                continue
            xdotool(env, "mousemove", str(x + CENTRE[0]), str(y + CENTRE[1]), "click", "5")
            deadline = time.monotonic() + WAIT_SECONDS
            while time.monotonic() < deadline:
                shown = red_pixels(env, geometry)
                if shown > 300:
                    break
            break
        if shown <= 300:
            fail("the canvas shows %d red pixels, not the circle" % shown)

        problem = close_discarding_changes(program, probe, env, window)
        if problem:
            fail(problem)


def main():
    kalvenor, probe, suppressions, node = sys.argv[1:5]
    with tempfile.TemporaryDirectory(prefix="kalvenor-3dm-xvfb-") as root:
        folder = os.path.join(root, "drawings")
        os.makedirs(folder)
        model = os.path.join(folder, "red_circle.3dm")
        subprocess.run([node, WRITE_MODELS, "red_circle", model], check=True,
                       timeout=WAIT_SECONDS * 2)
        env = private_environment(os.path.join(root, "session"), suppressions)
        with xvfb_display(env):
            check_import(kalvenor, probe, env, folder, model)
    print("ok")


if __name__ == "__main__":
    main()
