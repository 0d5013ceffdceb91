#!/usr/bin/env python3
"""The desktop program's keyboard and mouse input on a private Xvfb server. A line drawn by
typing "line 0,0 100,0" and Return on the keyboard (XTEST) empties the command line again;
Return and Esc end the command and the line shows from the canvas centre 100 pixels to the
right, and again from the new canvas centre once the window is made 1200 x 700; its undo and
redo mark the title as unsaved, and closing then asks first: Esc keeps the window, No ends the
program with exit code 0. With the mouse (XTEST): a LINE started from its ribbon tile, repeated
by a still right click, zoomed about the cursor by the wheel, panned by right and middle drags;
then Ctrl+Z takes the second line away and F1 shows the rulers. LINE typed and two clicks on the
canvas draw a line between the clicked pixels; of three typed lines, a drag from right to left
over two selects those two (shown in the selection colour, the third in its layer's colour), a
Ctrl drag from left to right around the third adds it, and a Shift click on one removes it
again.

Usage: window_input_xvfb_test.py <kalvenor> <x11_window_probe> <lsan-suppressions>
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb_session import WAIT_SECONDS, find_window, xvfb_display  # noqa: E402
from window_screen import (  # noqa: E402
    CANVAS, CANVAS_RECT, CENTRE, CLOSE_QUESTION, COMMAND_FIELD, TITLE, check_clean_exit, crop,
    drag, eventually, fail, keys, line_shown, mouse, near, pixel, running,
    steady_caret_environment, typed, wait_for, wait_for_title)

# A trailing "*" makes the probe match a prefix: here, the title with the unsaved mark.
UNSAVED_TITLE = TITLE + " *"
SMALL_SIZE = (1200, 700)
SMALL_CENTRE = (483, 337)


def command_line_pixels(env, x, y, width, height):
    """The left part of the command line's field (text and caret) as raw pixels."""
    left, top, _, bottom = COMMAND_FIELD
    return crop(env, x + left + 2, y + top + 2, 400, bottom - top - 4, "rgb")


def stable_command_line(env, geometry, differs_from=None, equals=None):
    """Looks at the command line until it shows what is expected (the frame follows the keys)."""
    _, x, y, width, height = geometry
    pixels = b""
    for _ in range(100):
        pixels = command_line_pixels(env, x, y, width, height)
        if differs_from is not None and pixels != differs_from:
            return pixels
        if equals is not None and pixels == equals:
            return pixels
    return pixels


def check_typing(kalvenor, probe, env):
    """Types a LINE through the keyboard, undoes and redoes it, and closes with the question."""
    with running(kalvenor, env) as program:
        geometry = find_window(probe, env, TITLE, WAIT_SECONDS * 1000)
        if not geometry:
            fail("no window appeared for typing")
        window = geometry[0]
        keys(env, window)
        # The focused command line with its caret: the picture once two in a row agree.
        empty, previous = b"", None
        for _ in range(100):
            empty = command_line_pixels(env, *geometry[1:])
            if empty == previous:
                break
            previous = empty
        keys(env, window, "l", "i", "n", "e")
        typed = stable_command_line(env, geometry, differs_from=empty)
        if typed == empty:
            fail("typed text does not show in the command line")
        keys(env, window, "space", "0", "comma", "0", "space", "1", "0", "0", "comma", "0",
             "Return")
        if stable_command_line(env, geometry, equals=empty) != empty:
            fail("the command line is not empty after the line was submitted")
        if program.poll() is not None:
            fail("the program ended while typing: %d" % program.returncode)
        # Return on the empty line ends LINE; Esc leaves the selection mode as it is.
        keys(env, window, "Return", "Escape")
        if not wait_for(lambda: line_shown(env, geometry, CENTRE)):
            fail("the typed line does not show from the canvas centre")
        _, x, y, _, _ = geometry
        # The canvas's corners are rounded: look 8 pixels in along the diagonal.
        left, top, right, bottom = CANVAS_RECT
        for corner in ((x + left + 8, y + top + 8), (x + right - 9, y + top + 8),
                       (x + left + 8, y + bottom - 9), (x + right - 9, y + bottom - 9)):
            if pixel(env, *corner) != CANVAS:
                fail("canvas corner %r is #%s, not #%s" % (corner, pixel(env, *corner), CANVAS))
        # A smaller window moves the canvas, and the view centre with it.
        subprocess.run(["xdotool", "windowsize", "--sync", window, str(SMALL_SIZE[0]),
                        str(SMALL_SIZE[1])], env=env, check=True, timeout=WAIT_SECONDS)
        if not wait_for(lambda: line_shown(env, geometry, SMALL_CENTRE)):
            fail("after the resize to %dx%d the line does not show from x %d on rows %d-%d"
                 % (SMALL_SIZE + (SMALL_CENTRE[0], SMALL_CENTRE[1] - 1, SMALL_CENTRE[1])))
        # The segment is then undone and redone.
        keys(env, window, "ctrl+z", "ctrl+shift+z")
        if not wait_for_title(probe, env, UNSAVED_TITLE):
            fail("undo and redo of the typed line did not mark the title unsaved")

        for answer in ("Escape", "alt+n"):
            subprocess.run([probe, "close", window], env=env, check=True, timeout=WAIT_SECONDS)
            question = find_window(probe, env, CLOSE_QUESTION, WAIT_SECONDS * 1000)
            if not question:
                fail("closing with an unsaved drawing asked nothing")
            keys(env, question[0], answer)
            if answer == "Escape" and program.poll() is not None:
                fail("Esc in the close question ended the program")
        check_clean_exit(program, "No")


def row_pair_covered(env, x0, x1, top):
    """Whether every column from x0 to x1 has a pixel other than the canvas colour on the rows
    top and top + 1 (a thin line straddles the two)."""
    width = x1 - x0 + 1
    rows = crop(env, x0, top, width, 2, "rgb")
    canvas = bytes.fromhex(CANVAS)
    return all(any(rows[(row * width + column) * 3:(row * width + column) * 3 + 3] != canvas
                   for row in (0, 1))
               for column in range(width))


def row_pair_clear(env, x, top):
    return pixel(env, x, top) == CANVAS and pixel(env, x, top + 1) == CANVAS


def check_mouse(kalvenor, probe, env):
    """Draws a LINE from a ribbon tile, repeats it with a still right click, zooms about the
    cursor with the wheel and pans with the right and the middle button."""
    with running(kalvenor, env) as program:
        geometry = find_window(probe, env, TITLE, WAIT_SECONDS * 1000)
        if not geometry:
            fail("no window appeared for the mouse")
        window, left, top = geometry[0], geometry[1], geometry[2]

        def at(x, y):
            return left + x, top + y

        # Resting on the Draw rail button opens its flyout; the LINE tile runs on its release.
        # The window may see only the last of quick moves, so the tile is clicked once the
        # flyout shows over the canvas.
        mouse(env, ("mousemove",) + at(35, 172))
        if not eventually(lambda: not near(pixel(env, *at(151, 221)), CANVAS, 2)):
            fail("resting on the Draw rail button did not open its flyout")
        mouse(env, ("mousemove",) + at(151, 221), ("click", 1))
        keys(env, window, "0", "comma", "0", "space", "1", "0", "0", "comma", "0", "Return",
             "Return")
        if not eventually(lambda: row_pair_covered(env, left + 640, left + 725, top + 446)):
            fail("the LINE drawn from the ribbon tile does not show on rows 446-447")

        # A still right click on the canvas repeats LINE.
        mouse(env, ("mousemove",) + at(900, 600), ("click", 3))
        keys(env, window, "0", "comma", "1", "0", "0", "space", "1", "0", "0", "comma", "1", "0",
             "0", "Return", "Return")
        if not eventually(lambda: row_pair_covered(env, left + 640, left + 725, top + 346)):
            fail("the LINE repeated by a right click does not show on rows 346-347")

        # One notch up about (733, 447), the first line's right end: the line grows to the left
        # past x 625, and its end stays under the cursor.
        if not row_pair_clear(env, left + 625, top + 446):
            fail("x 625 on rows 446-447 shows something before the zoom")
        mouse(env, ("mousemove",) + at(733, 447), ("click", 4))
        if not eventually(lambda: row_pair_covered(env, left + 625, left + 730, top + 446)):
            fail("one wheel notch did not zoom the line about the cursor")
        if row_pair_clear(env, left + 733, top + 446):
            fail("the drawing point under the cursor moved with the zoom")

        # A right drag 50 pixels to the right moves the line with it; a middle drag brings it back.
        mouse(env, ("mousemove",) + at(900, 600), ("mousedown", 3),
              ("mousemove",) + at(920, 600), ("mousemove",) + at(950, 600), ("mouseup", 3))
        if not eventually(lambda: row_pair_covered(env, left + 672, left + 780, top + 446)
                          and row_pair_clear(env, left + 650, top + 446)):
            fail("a right drag of 50 pixels did not move the line by 50 pixels")
        mouse(env, ("mousedown", 2), ("mousemove",) + at(930, 600),
              ("mousemove",) + at(900, 600), ("mouseup", 2))
        if not eventually(lambda: row_pair_covered(env, left + 622, left + 730, top + 446)
                          and row_pair_clear(env, left + 750, top + 446)):
            fail("a middle drag of 50 pixels back did not return the line")
        check_undo_and_rulers(env, window, left, top)
        if program.poll() is not None:
            fail("the program ended under the mouse: %d" % program.returncode)


# The colour selected objects are drawn in.
SELECTED = "FF00FF"
# Drawing point (x, y) shows at CENTRE + (x, -y) at scale 1.
TYPED_LINES_Y = (-150, -200, -250)


def band(env, x0, x1, row):
    """For each column from x0 to x1, the pixel of rows row - 1 to row + 1 that differs most
    from the canvas: where an antialiased thin line on that row shows its colour."""
    width = x1 - x0 + 1
    rgb = crop(env, x0, row - 1, width, 3, "rgb")
    canvas = bytes.fromhex(CANVAS)
    columns = []
    for column in range(width):
        pixels = [rgb[(r * width + column) * 3:(r * width + column) * 3 + 3] for r in range(3)]
        columns.append(max(pixels, key=lambda p: sum(abs(a - b) for a, b in zip(p, canvas))))
    return columns


def is_selected_colour(p):
    return p[0] - p[1] > 80 and p[2] - p[1] > 80


def is_layer_colour(p):
    # Drawn (well off the canvas) and neither magenta-ish.
    canvas = bytes.fromhex(CANVAS)
    return sum(abs(a - b) for a, b in zip(p, canvas)) > 120 and not (p[0] - p[1] > 40)


def typed_lines_show(env, left, top, selected):
    """Whether each typed line shows in the selection colour exactly when selected says so, over
    its whole length but its ends."""
    for y, chosen in zip(TYPED_LINES_Y, selected):
        columns = band(env, left + CENTRE[0] - 295, left + CENTRE[0] - 105, top + CENTRE[1] - y)
        test = is_selected_colour if chosen else is_layer_colour
        if not all(test(p) for p in columns):
            return False
    return True


def check_selection(kalvenor, probe, env):
    """LINE from two canvas clicks, then three typed lines selected by crossing, Ctrl window and
    Shift click."""
    with running(kalvenor, env) as program:
        geometry = find_window(probe, env, TITLE, WAIT_SECONDS * 1000)
        if not geometry:
            fail("no window appeared for the selection")
        window, left, top = geometry[0], geometry[1], geometry[2]

        def at(x, y):
            return left + x, top + y

        # On grid nodes (the grid snap is on in a new drawing), so the clicked pixels are the
        # line's ends whatever the grid spacing shown.
        first, second = (CENTRE[0] - 200, CENTRE[1] - 100), (CENTRE[0] + 100, CENTRE[1] + 100)
        keys(env, window, *typed("line"), "Return")
        mouse(env, ("mousemove",) + at(*first), ("click", 1), ("mousemove",) + at(*second),
              ("click", 1))
        keys(env, window, "Return")
        # Five points along the line, each with a drawn pixel within one of it.
        along = [(first[0] + (second[0] - first[0]) * t // 6,
                  first[1] + (second[1] - first[1]) * t // 6) for t in range(1, 6)]
        if not eventually(lambda: all(
                any(b != CANVAS for b in (pixel(env, *at(px, py + d)) for d in (-1, 0, 1)))
                for px, py in along)):
            fail("two clicks for LINE drew no line between %r and %r" % (first, second))
        # Two canvas pixels off the line stay empty.
        for px, py in ((first[0] + 150, first[1]), (first[0], first[1] + 100)):
            if pixel(env, *at(px, py)) != CANVAS:
                fail("(%d, %d) off the clicked line is drawn" % (px, py))

        for y in TYPED_LINES_Y:
            keys(env, window, *typed("line -300,%d -100,%d" % (y, y)), "Return", "Return")
        # A click on empty canvas clears the selection the new lines left.
        mouse(env, ("mousemove",) + at(1000, 200), ("click", 1))
        if not eventually(lambda: typed_lines_show(env, left, top, (False, False, False))):
            fail("the three typed lines do not show in their layer's colour")

        # Right to left over the first two: crossing.
        drag(env, at(CENTRE[0] - 50, CENTRE[1] + 140), at(CENTRE[0] - 150, CENTRE[1] + 210))
        mouse(env, ("mousemove",) + at(1000, 200))
        if not eventually(lambda: typed_lines_show(env, left, top, (True, True, False))):
            fail("a crossing drag over two lines did not select exactly those two")
        # Left to right around the third with Ctrl: a window that adds.
        drag(env, at(CENTRE[0] - 320, CENTRE[1] + 230), at(CENTRE[0] - 80, CENTRE[1] + 270),
             "ctrl")
        mouse(env, ("mousemove",) + at(1000, 200))
        if not eventually(lambda: typed_lines_show(env, left, top, (True, True, True))):
            fail("a Ctrl window drag around the third line did not add it")
        # Shift and a click on the second removes it.
        mouse(env, ("mousemove",) + at(CENTRE[0] - 200, CENTRE[1] + 200), ("keydown", "shift"),
              ("click", 1), ("keyup", "shift"), ("mousemove",) + at(1000, 200))
        if not eventually(lambda: typed_lines_show(env, left, top, (True, False, True))):
            fail("a Shift click on the second line did not remove it")
        if program.poll() is not None:
            fail("the program ended while selecting: %d" % program.returncode)


def row_pair_all_clear(env, x0, x1, top):
    width = x1 - x0 + 1
    return crop(env, x0, top, width, 2, "rgb") == bytes.fromhex(CANVAS) * (width * 2)


def check_undo_and_rulers(env, window, left, top):
    """After the mouse steps: Ctrl+Z takes the second (zoomed) line away and F1 shows the
    rulers."""
    if not row_pair_covered(env, left + 625, left + 725, top + 331):
        fail("the second line is not on rows 331-332 before Ctrl+Z")
    keys(env, window, "ctrl+z")
    if not eventually(lambda: row_pair_all_clear(env, left + 625, left + 725, top + 331)):
        fail("Ctrl+Z left the second line on rows 331-332")
    if not row_pair_covered(env, left + 625, left + 725, top + 446):
        fail("Ctrl+Z took the first line away too")
    keys(env, window, "F1")
    if not eventually(lambda: pixel(env, left + 300, top + 105) != CANVAS):
        fail("F1 shows no ruler at (300, 105)")

def main():
    kalvenor, probe, suppressions = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="kalvenor-xvfb-") as root:
        env = steady_caret_environment(root, suppressions)
        with xvfb_display(env):
            check_typing(kalvenor, probe, env)
            check_mouse(kalvenor, probe, env)
            check_selection(kalvenor, probe, env)
    print("ok")


if __name__ == "__main__":
    main()
