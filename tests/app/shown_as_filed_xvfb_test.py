#!/usr/bin/env python3
"""The drawings of tests/support/shown_as_filed_dxf.py (written by ezdxf) on the canvas of the
desktop program on a private Xvfb server with a fresh HOME, each opened as `kalvenor FILE` and
fitted by the program as it opens it: invisible attributes stay hidden and the free definition
shows its tag, the point takes its $PDMODE figure, the revision cloud shows beside two wipeouts
while the one over the line hides it, the dimension's arrowheads are filled, a face shows only
its edges and a hatch its hole; far content shows whole after zoom extents, clear of the canvas's
edges. Each sample
box the script lists in samples.json is found on the canvas through the drawing's green frame
(0,0 to 200,100). Skips (exit 0 with a note) when no Python with ezdxf is installed.

Usage: shown_as_filed_xvfb_test.py <kalvenor> <x11_window_probe> <lsan-suppressions>
"""

import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from xvfb_session import (  # noqa: E402
    WAIT_SECONDS, find_window, private_environment, started_program, xdotool, xvfb_display)
import window_screen as window  # noqa: E402

CANVAS = tuple(bytes.fromhex(window.CANVAS))
FRAME = (0, 0, 200, 100)
# The canvas's rounded corners and the bands along its edges that far content must leave empty.
CORNER = 16
EDGE_BAND = 3

def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


class Canvas:
    """The canvas rectangle of one screenshot."""

    def __init__(self, env, x, y):
        self.left, self.top, right, bottom = window.CANVAS_RECT
        self.width, self.height = right - self.left, bottom - self.top
        self.rgb = window.crop(env, x + self.left, y + self.top, self.width, self.height, "rgb")

    def at(self, px, py):
        offset = (py * self.width + px) * 3
        return tuple(self.rgb[offset:offset + 3])

    def inked(self, px, py):
        if not (0 <= px < self.width and 0 <= py < self.height):
            return False
        return max(abs(a - b) for a, b in zip(self.at(px, py), CANVAS)) > 60

    def green_box(self):
        """(left, top, right, bottom) of the frame's green pixels; None when there are none."""
        found = [(i // 3 % self.width, i // 3 // self.width) for i in range(0, len(self.rgb), 3)
                 if self.rgb[i + 1] > 180 and self.rgb[i] < 100 and self.rgb[i + 2] < 100]
        if not found:
            return None
        xs = [p[0] for p in found]
        ys = [p[1] for p in found]
        return min(xs), min(ys), max(xs), max(ys)

    def ink_on_edges(self):
        """A pixel of ink in the bands along the canvas's edges, or None."""
        for py in range(CORNER, self.height - CORNER):
            for px in (EDGE_BAND, self.width - 1 - EDGE_BAND):
                if self.inked(px, py):
                    return px, py
        for px in range(CORNER, self.width - CORNER):
            for py in (EDGE_BAND, self.height - 1 - EDGE_BAND):
                if self.inked(px, py):
                    return px, py
        return None


def sample_problems(canvas, samples):
    """What the canvas shows otherwise than the samples say, as lines."""
    frame = canvas.green_box()
    if frame is None:
        return ["no green frame shows"]
    left, top, right, bottom = frame
    to_x = lambda x: left + (x - FRAME[0]) / (FRAME[2] - FRAME[0]) * (right - left)  # noqa: E731
    to_y = lambda y: bottom - (y - FRAME[1]) / (FRAME[3] - FRAME[1]) * (bottom - top)  # noqa: E731
    problems = []
    for what, (x0, y0, x1, y1), inked in samples:
        found = any(canvas.inked(px, py)
                    for px in range(int(to_x(x0)), int(to_x(x1)) + 1)
                    for py in range(int(to_y(y1)), int(to_y(y0)) + 1))
        if found != inked:
            problems.append("%s: %s" % (what, "ink" if found else "no ink"))
    return problems


def far_content_problems(env, ident, x, y):
    """Zoom extents, typed once the drawing shows: what shows of it at the canvas's edges."""
    for _ in range(100):
        if Canvas(env, x, y).green_box() is not None:
            break
    else:
        return ["nothing drawn"]
    xdotool(env, "windowfocus", "--sync", ident)
    xdotool(env, "type", "--delay", "20", "ZE")
    xdotool(env, "key", "--delay", "20", "Return")
    edge = None
    for _ in range(100):
        edge = Canvas(env, x, y).ink_on_edges()
        if edge is None:
            return []
    return ["ink at the canvas's edge at %r after zoom extents" % (edge,)]


def main():
    kalvenor, probe, suppressions = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="kalvenor-shown-as-filed-xvfb-") as root:
        folder = os.path.join(root, "drawings")
        os.makedirs(folder)
        written = subprocess.run(["/usr/bin/python3",
                                  os.path.join(HERE, "..", "support", "shown_as_filed_dxf.py"),
                                  folder], capture_output=True, timeout=WAIT_SECONDS)
        if written.returncode != 0 and b"No module named 'ezdxf'" in written.stderr:
            print("skipped: no Python with ezdxf")
            return
        if written.returncode != 0:
            fail("ezdxf could not write the drawings: " + written.stderr.decode())
        with open(os.path.join(folder, "samples.json"), encoding="utf-8") as listed:
            drawings = json.load(listed)["drawings"]
        env = private_environment(os.path.join(root, "session"), suppressions)
        problems = []
        with xvfb_display(env):
            for drawing in drawings:
                name = drawing["file"]
                samples = None if drawing.get("farContent") else drawing["samples"]
                title = "Kalvenor Vintorela v1.5.50f - " + name
                with started_program([kalvenor, name], env, folder) as program:
                    geometry = find_window(probe, env, title, WAIT_SECONDS * 1000)
                    if not geometry:
                        program.kill()
                        fail("no window titled %r appeared\n%s" % (
                            title, program.communicate()[1].decode(errors="replace")[-2000:]))
                    ident, x, y = geometry[0], geometry[1], geometry[2]
                    if samples is None:
                        found = far_content_problems(env, ident, x, y)
                    else:
                        # The fitted drawing arrives after the window: looked at until it shows.
                        found = ["nothing drawn"]
                        for _ in range(100):
                            found = sample_problems(Canvas(env, x, y), samples)
                            if not found:
                                break
                    problems += ["%s: %s" % (name, problem) for problem in found]
                    if program.poll() is not None:
                        fail("the program ended with %d on %s" % (program.returncode, name))
    if problems:
        fail("\n".join(problems))
    print("ok")


if __name__ == "__main__":
    main()
