#!/usr/bin/env python3
"""The gumball of the desktop program on a private Xvfb server with a fresh HOME: a line typed
with LINE from the canvas centre 100 pixels to the right (one drawing unit a pixel), clicked to
select it; GUMBALL switches the gumball on (its step is 1 mm); an XTEST drag from the gumball's
centre (the line's middle) 100 pixels to the right moves the line by a hundred whole steps, so it
shows from 100 to 200 pixels right of the centre and no longer where it was. The Delete key
takes it away; Ctrl+Z brings it back where it was moved.

Usage: gumball_xvfb_test.py <kalvenor> <x11_window_probe> <lsan-suppressions>
"""

import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from xvfb_session import WAIT_SECONDS, find_window, private_environment, xvfb_display  # noqa: E402
import window_screen as window  # noqa: E402

CANVAS = bytes.fromhex(window.CANVAS)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def drawn_columns(env, left, top, x0, x1):
    """Of the columns x0..x1 right of the canvas centre, those where the rows the line at y 0
    straddles (the centre's and the one above) are not both the canvas."""
    cx, cy = left + window.CENTRE[0], top + window.CENTRE[1]
    width = x1 - x0 + 1
    rows = window.crop(env, cx + x0, cy - 1, width, 2, "rgb")
    drawn = set()
    for column in range(width):
        pixels = [rows[(r * width + column) * 3:(r * width + column) * 3 + 3] for r in range(2)]
        if any(p != CANVAS for p in pixels):
            drawn.add(x0 + column)
    return drawn


def shows(env, left, top, x0, x1):
    return len(drawn_columns(env, left, top, x0, x1)) == x1 - x0 + 1


def empty(env, left, top, x0, x1):
    return not drawn_columns(env, left, top, x0, x1)


def main():
    kalvenor, probe, suppressions = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="kalvenor-gumball-xvfb-") as root:
        env = private_environment(os.path.join(root, "session"), suppressions)
        with xvfb_display(env), window.running(kalvenor, env) as program:
            geometry = find_window(probe, env, window.TITLE, WAIT_SECONDS * 1000)
            if not geometry:
                fail("the program showed no window")
            handle, left, top = geometry[0], geometry[1], geometry[2]

            def at(x, y):
                return left + window.CENTRE[0] + x, top + window.CENTRE[1] + y

            away = (left + 1000, top + 200)
            window.keys(env, handle, *window.typed("line 0,0 100,0"), "Return", "Return", "Escape")
            window.mouse(env, ("mousemove",) + at(30, 0), ("click", 1),
                         ("mousemove",) + away)
            if not window.eventually(lambda: shows(env, left, top, 7, 92)):
                fail("the typed line does not show right of the canvas centre")
            # Space would end the typed line, so GUMBALL takes no argument here: it switches on.
            window.keys(env, handle, *window.typed("gumball"), "Return")

            # From the gumball's centre, the middle of the line, 100 pixels to the right.
            window.mouse(env, ("mousemove",) + at(50, 0), ("mousedown", 1),
                         ("mousemove",) + at(100, 0), ("mousemove",) + at(150, 0),
                         ("mouseup", 1), ("mousemove",) + away)
            # A hundred steps of 1 mm: the selected line's end grip, a hollow box around 100,
            # shows its left side at 95 and 96, the line runs on to its middle, where the
            # gumball's own handles cover the rows, and nothing is left where it was.
            if not window.eventually(lambda: shows(env, left, top, 95, 96)
                                     and shows(env, left, top, 103, 135)
                                     and empty(env, left, top, 8, 93)):
                fail("the drag did not move the line by a hundred whole steps: drawn %r" %
                     sorted(drawn_columns(env, left, top, 0, 135)))

            window.keys(env, handle, "Delete")
            if not window.eventually(lambda: empty(env, left, top, 8, 190)):
                fail("the Delete key left the line: drawn %r" %
                     sorted(drawn_columns(env, left, top, 8, 190)))

            window.keys(env, handle, "ctrl+z")
            if not window.eventually(lambda: shows(env, left, top, 102, 192)
                                     and empty(env, left, top, 8, 92)):
                fail("Ctrl+Z did not bring the line back where it was moved: drawn %r" %
                     sorted(drawn_columns(env, left, top, 0, 200)))
            if program.poll() is not None:
                fail("the program ended: %d" % program.returncode)
    print("ok")


if __name__ == "__main__":
    main()
