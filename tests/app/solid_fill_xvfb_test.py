#!/usr/bin/env python3
"""Solid HATCH entities on the canvas of the desktop program on a private Xvfb server with a
fresh HOME: `kalvenor solid_hatches.dxf` (written by ezdxf, tests/support/solid_hatch_dxf.py)
shows the red square with its hole, the green square by layer and the blue square of a block
filled in their colours, and the hole in the canvas's own colour, once a wheel step has taken the
fitted-bounds frame away. Skips (exit 77 with a note) when no Python with ezdxf is installed.

Usage: solid_fill_xvfb_test.py <kalvenor> <x11_window_probe> <lsan-suppressions>
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from xvfb_session import (  # noqa: E402
    SKIPPED, WAIT_SECONDS, find_window, private_environment, started_program, xdotool,
    xvfb_display)
import window_screen as window  # noqa: E402

TITLE = "Kalvenor Vintorela v1.5.50f - solid_hatches.dxf"
FILLS = {"red": (255, 0, 0), "green": (0, 255, 0), "blue": (0, 0, 255)}


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


class Canvas:
    """The canvas rectangle of one screenshot: where each fill colour lies."""

    def __init__(self, env, x, y):
        left, top, right, bottom = window.CANVAS_RECT
        self.width, self.height = right - left, bottom - top
        self.rgb = window.crop(env, x + left, y + top, self.width, self.height, "rgb")

    def at(self, px, py):
        offset = (py * self.width + px) * 3
        return tuple(self.rgb[offset:offset + 3])

    def region(self, colour):
        """(count, left, top, right, bottom) of the pixels exactly in colour; None if none."""
        found = [(i // 3 % self.width, i // 3 // self.width) for i in range(0, len(self.rgb), 3)
                 if tuple(self.rgb[i:i + 3]) == colour]
        if not found:
            return None
        xs = [p[0] for p in found]
        ys = [p[1] for p in found]
        return len(found), min(xs), min(ys), max(xs), max(ys)


def filled(canvas):
    """None when every square is filled and the hole shows the canvas, else what is wrong."""
    for name, colour in FILLS.items():
        region = canvas.region(colour)
        if not region:
            return "no %s pixels" % name
        count, left, top, right, bottom = region
        area = (right - left + 1) * (bottom - top + 1)
        # The red square's hole takes a twenty-fifth of its box.
        if count < 0.9 * area * (24 / 25 if name == "red" else 1):
            return "%s covers %d of its box's %d pixels" % (name, count, area)
    _, left, top, right, bottom = canvas.region(FILLS["red"])
    hole = canvas.at((left + right) // 2, (top + bottom) // 2)
    if hole != tuple(bytes.fromhex(window.CANVAS)):
        return "the red square's hole shows %r" % (hole,)
    return None


def main():
    kalvenor, probe, suppressions = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="kalvenor-solid-fill-xvfb-") as root:
        folder = os.path.join(root, "drawings")
        os.makedirs(folder)
        written = subprocess.run(["/usr/bin/python3",
                                  os.path.join(HERE, "..", "support", "solid_hatch_dxf.py"),
                                  folder], capture_output=True, timeout=WAIT_SECONDS)
        if written.returncode != 0 and b"No module named 'ezdxf'" in written.stderr:
            print("skipped: no Python with ezdxf")
            sys.exit(SKIPPED)
        if written.returncode != 0:
            fail("ezdxf could not write the drawing: " + written.stderr.decode())
        env = private_environment(os.path.join(root, "session"), suppressions)
        with xvfb_display(env), started_program([kalvenor, "solid_hatches.dxf"], env,
                                                folder) as program:
            geometry = find_window(probe, env, TITLE, WAIT_SECONDS * 1000)
            if not geometry:
                fail("no window titled %r appeared" % TITLE)
            _, x, y = geometry[0], geometry[1], geometry[2]
            # The frame of the fitted bounds lies over the drawing until the view moves.
            xdotool(env, "mousemove", str(x + window.CENTRE[0]), str(y + window.CENTRE[1]),
                    "click", "5")
            problem = "no frame came"
            for _ in range(100):
                problem = filled(Canvas(env, x, y))
                if problem is None:
                    break
            if problem:
                fail("the solid hatches are not filled: " + problem)
            if program.poll() is not None:
                fail("the program ended: %d" % program.returncode)
    print("ok")


if __name__ == "__main__":
    main()
