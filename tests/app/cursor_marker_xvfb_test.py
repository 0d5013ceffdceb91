#!/usr/bin/env python3
"""The cursor marker of the desktop program on a private Xvfb server with a fresh HOME, through
XTEST: with a typed line from the canvas centre 100 pixels to the right, LINE and a click start
a segment whose grey rubber band follows the pointer and ends under it; resting near the typed
line's right end (object snap is on in a new drawing) shows the END marker there; moving the
pointer onto the window's chrome clears both, and moving it back brings the band back, which
leaving the window then clears again.

Usage: cursor_marker_xvfb_test.py <kalvenor> <x11_window_probe> <lsan-suppressions>
"""

import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from xvfb_session import WAIT_SECONDS, find_window, private_environment, xvfb_display  # noqa: E402
import window_screen as window  # noqa: E402

# The command preview's grey (#666666 at 0.95) over the canvas.
BAND_GREY = (99, 99, 99)
CANVAS = tuple(bytes.fromhex(window.CANVAS))
# Offsets from the canvas centre in pixels, on grid nodes (grid snap is on in a new drawing):
# the first point of the segment and where the pointer then rests.
FIRST = (-400, -200)
SECOND = (-200, -200)
# The typed line's right end, and a pointer point a few pixels off it.
END = (100, 0)
NEAR_END = (103, 3)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def is_band(pixel):
    """The band's grey over the canvas at a coverage of at least 0.3: a thin line shares its
    colour between the rows it straddles."""
    cover = [(p - c) / (g - c) for p, c, g in zip(pixel, CANVAS, BAND_GREY)]
    return min(cover) >= 0.3 and max(cover) <= 1.1 and max(cover) - min(cover) <= 0.12


def is_marker(pixel):
    return pixel[0] > 180 and pixel[1] > 150 and pixel[2] < 140


class Shot:
    """The canvas around its centre, one screenshot."""

    def __init__(self, env, left, top):
        self.x0 = left + window.CENTRE[0] - 450
        self.y0 = top + window.CENTRE[1] - 250
        self.width, self.height = 600, 300
        self.rgb = window.crop(env, self.x0, self.y0, self.width, self.height, "rgb")
        self.left, self.top = left, top

    def at(self, dx, dy):
        """The pixel at (dx, dy) from the canvas centre."""
        x = self.left + window.CENTRE[0] + dx - self.x0
        y = self.top + window.CENTRE[1] + dy - self.y0
        offset = (y * self.width + x) * 3
        return tuple(self.rgb[offset:offset + 3])

    def band_columns(self, x0, x1, dy):
        """Of the columns x0..x1 (from the centre), those where a row within one of dy shows the
        band's grey."""
        return [x for x in range(x0, x1 + 1)
                if any(is_band(self.at(x, dy + d)) for d in (-1, 0, 1))]

    def marker_pixels(self, centre):
        cx, cy = centre
        return sum(1 for y in range(cy - 9, cy + 10) for x in range(cx - 9, cx + 10)
                   if is_marker(self.at(x, y)))


def band_reaches_second(shot):
    """The band runs from the first point to the pointer and no further. The grid-snap diamond
    (radius 5, green) covers it a few pixels before the pointer; it shows again inside."""
    x0, x1 = FIRST[0] + 5, SECOND[0] - 7
    along = shot.band_columns(x0, x1, SECOND[1])
    tip = shot.band_columns(SECOND[0] - 3, SECOND[0] - 1, SECOND[1])
    beyond = shot.band_columns(SECOND[0] + 2, SECOND[0] + 60, SECOND[1])
    return len(along) == x1 - x0 + 1 and tip and not beyond


def nothing_shown(shot):
    return (not shot.band_columns(FIRST[0] + 5, SECOND[0] - 1, SECOND[1])
            and not any(is_band(shot.at(FIRST[0] + (END[0] - FIRST[0]) * t // 10,
                                        FIRST[1] + (END[1] - FIRST[1]) * t // 10 + d))
                        for t in range(2, 9) for d in (-1, 0, 1))
            and shot.marker_pixels(END) == 0)


def main():
    kalvenor, probe, suppressions = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="kalvenor-cursor-marker-xvfb-") as root:
        env = private_environment(os.path.join(root, "session"), suppressions)
        with xvfb_display(env), window.running(kalvenor, env) as program:
            geometry = find_window(probe, env, window.TITLE, WAIT_SECONDS * 1000)
            if not geometry:
                fail("the program showed no window")
            handle, left, top, width = geometry[0], geometry[1], geometry[2], geometry[3]

            def at(offset):
                return left + window.CENTRE[0] + offset[0], top + window.CENTRE[1] + offset[1]

            def shot():
                return Shot(env, left, top)

            window.keys(env, handle, *window.typed("line 0,0 100,0"), "Return", "Return",
                        "Escape")
            window.keys(env, handle, *window.typed("line"), "Return")
            window.mouse(env, ("mousemove",) + at(FIRST), ("click", 1),
                         ("mousemove",) + at(SECOND))
            if not window.eventually(lambda: band_reaches_second(shot())):
                fail("the rubber band does not run from the clicked point to the pointer: "
                     "grey in columns %r" % shot().band_columns(FIRST[0], SECOND[0] + 60,
                                                                SECOND[1]))
            if shot().marker_pixels(END) != 0:
                fail("a snap marker shows at the line's end before the pointer came near it")

            window.mouse(env, ("mousemove",) + at(NEAR_END))
            if not window.eventually(lambda: shot().marker_pixels(END) >= 20):
                fail("resting near the line's end shows no END marker: %d marker pixels"
                     % shot().marker_pixels(END))

            # Onto the status bar: off the canvas, inside the window.
            window.mouse(env, ("mousemove", left + 300, top + 905))
            if not window.eventually(lambda: nothing_shown(shot())):
                fail("off the canvas the rubber band or the END marker stays")

            window.mouse(env, ("mousemove",) + at(SECOND))
            if not window.eventually(lambda: band_reaches_second(shot())):
                fail("back over the canvas the rubber band does not follow the pointer")
            # Out of the window altogether: past its right edge.
            window.mouse(env, ("mousemove", left + width + 150, top + 400))
            if not window.eventually(lambda: nothing_shown(shot())):
                fail("out of the window the rubber band stays")
            if program.poll() is not None:
                fail("the program ended: %d" % program.returncode)
    print("ok")


if __name__ == "__main__":
    main()
