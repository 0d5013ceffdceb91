#!/usr/bin/env python3
"""AREACSV in the desktop program on a private Xvfb server with a fresh HOME: a rectangle typed
into the empty drawing, then AREACSV opens the toolkit's layer chooser with the current layer's
radio button selected (its blue dot in the screenshot); Return takes it, Return confirms the
preview, and a path typed into the save dialog receives the CSV of the rectangle's area.

Usage: area_csv_xvfb_test.py <kalvenor> <x11_window_probe> <lsan-suppressions>
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb_session import (  # noqa: E402
    WAIT_SECONDS, close_discarding_changes, find_window, private_environment, screen_rgb,
    started_program, type_line, xdotool, xvfb_display)

TITLE = "Kalvenor Vintorela v1.5.50f - Untitled"
CHOOSER = "Kalvenor | Area CSV"
PREVIEW = "Kalvenor | Area CSV Preview"
SAVE = "Save Area CSV"
EXPECTED = "entity_id,layer_id,entity_type,area_mm2,area_m2\n1,0,POLYLINE,2000000,2\n"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def blue_pixels(env, geometry):
    """Pixels of the window, as shown on the screen, in the toolkit's selection blue."""
    _, x, y, width, height = geometry
    rgb = screen_rgb(env, x, y, width, height)
    return sum(1 for i in range(0, len(rgb), 3)
               if rgb[i] < 110 and 100 < rgb[i + 1] < 170 and rgb[i + 2] > 190)


def answer(probe, env, title, *keys):
    """Waits for the dialog named title, focuses it and presses the keys."""
    dialog = find_window(probe, env, title, WAIT_SECONDS * 1000)
    if not dialog:
        fail("no %r dialog appeared" % title)
    xdotool(env, "windowfocus", "--sync", dialog[0])
    for key in keys:
        xdotool(env, "key", "--delay", "20", key)
    return dialog



def check_area_csv(kalvenor, probe, env, folder):
    target = os.path.join(folder, "rooms.csv")
    with started_program([kalvenor], env, folder) as program:
        geometry = find_window(probe, env, TITLE, WAIT_SECONDS * 1000)
        if not geometry:
            fail("no main window titled %r appeared" % TITLE)
        window = geometry[0]
        xdotool(env, "windowfocus", "--sync", window)
        for line in ("RECTANGLE", "0,0", "1000", "2000", "AREACSV"):
            type_line(env, line)

        chooser = answer(probe, env, CHOOSER)
        # The dialog may be mapped before it is drawn: look again a bounded number of times.
        if not any(blue_pixels(env, chooser) >= 20 for _ in range(50)):
            fail("the layer chooser shows no selected radio button")
        xdotool(env, "key", "Return")
        answer(probe, env, PREVIEW, "Return")
        save = answer(probe, env, SAVE, "ctrl+a")
        xdotool(env, "windowfocus", "--sync", save[0])
        xdotool(env, "type", "--delay", "5", target)
        xdotool(env, "key", "Return")
        # The export follows the dialog's closing: look for the file while waiting, up to 100 ms
        # a time, for the dialog to be gone.
        for _ in range(100):
            if os.path.exists(target):
                break
            find_window(probe, env, SAVE, 100)
        if not os.path.exists(target):
            fail("no CSV was written to %s" % target)
        with open(target, encoding="ascii") as written:
            text = written.read()
        if text != EXPECTED:
            fail("the CSV reads %r" % text)

        problem = close_discarding_changes(program, probe, env, window)
        if problem:
            fail(problem)


def main():
    kalvenor, probe, suppressions = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="kalvenor-areacsv-xvfb-") as root:
        folder = os.path.join(root, "drawings")
        os.makedirs(folder)
        env = private_environment(os.path.join(root, "session"), suppressions)
        with xvfb_display(env):
            check_area_csv(kalvenor, probe, env, folder)
    print("PASS")


if __name__ == "__main__":
    main()
