#!/usr/bin/env python3
"""The desktop program on a private Xvfb server: one top-level window with the program's name,
1500 x 920, the window's background beside the rail, the drawing's background over the canvas
between the rail and the side panel, and the command line in its field above the status bar;
closing it as a window manager does (WM_DELETE_WINDOW) ends the program with exit code 0.
Without a display it exits 1 with one line on stderr. A line drawn by typing "line 0,0 100,0"
and Return on the keyboard (XTEST) empties the command line again; Return and Esc end the
command and the line shows from the canvas centre 100 pixels to the right, and again from the
new canvas centre once the window is made 1200 x 700; its undo and redo mark the title as
unsaved, and closing then asks first: Esc keeps the window, No ends the program with exit
code 0. The chrome around the canvas shows in the LIGHT theme: the bars, the Views and REPORT
buttons, the status toggles of a new drawing, text or icons on the top bar's buttons, the
status label and the rail; typing "L" raises the suggestion card above the command line, "INE"
and Space run LINE, whose name shows in the accent colour; and at 1000 x 700 the NOTICE and
KalvGit buttons keep to the right edge. With the mouse (XTEST): a LINE started from its ribbon
tile, repeated by a still right click, zoomed about the cursor by the wheel, panned by right and
middle drags; then Ctrl+Z takes the second line away and F1 shows the rulers. LINE typed and two
clicks on the canvas draw a line between the clicked pixels; of three typed lines, a drag from
right to left over two selects those two (shown in the selection colour, the third in its layer's
colour), a Ctrl drag from left to right around the third adds it, and a Shift click on one
removes it again. With a fresh data folder the command line reads in the LIGHT theme's input
colour; "theme dark" and Return fade it to the DARK theme's and write theme=DARK into
ui_settings.ini; TEXT with an insertion point takes the DARK accent; and a second start shows the
DARK command line in its first frame. The side panel opens on its Layer tab, its bar in the accent
colour, layer "0" as the current row and the "Layer Manager" header; LAYERADD makes the new second
row the current one and the first a plain row.

Usage: window_xvfb_test.py <kalvenor> <x11_window_probe> <lsan-suppressions>
"""

import contextlib
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb_session import (  # noqa: E402
    WAIT_SECONDS, find_window, mark_first_run_appload_seen, private_environment, xvfb_display)

TITLE = "Kalvenor Vintorela v1.5.50f - Untitled"
# A trailing "*" makes the probe match a prefix: here, the title with the unsaved mark.
UNSAVED_TITLE = TITLE + " *"
CLOSE_QUESTION = "Close Kalvenor"
CANVAS = "212825"
WINDOW_BACKGROUND = "F6F3EB"
# The layout at 1500 x 920: the canvas (left, top, right, bottom) and the command line's field.
CANVAS_RECT = (67, 90, 1199, 804)
COMMAND_FIELD = (130, 844, 1470, 872)
# The canvas centre, where the view centre shows, at 1500 x 920 and at 1200 x 700.
CENTRE = (633, 447)
SMALL_SIZE = (1200, 700)
SMALL_CENTRE = (483, 337)
# The chrome at 1500 x 920 in the LIGHT theme.
CHROME_BAR = "FBF9F4"
ACCENT_SOFT = "D9E9E2"
# The status toggles' x at y 896 in a new drawing, with rulers and grid hidden.
PILLS_ON = {"SNAP": 1257, "GSN": 1291, "OSN": 1393, "CTB": 1472}
PILLS_OFF = {"RUL": 1223, "GRD": 1325, "ORT": 1359, "POL": 1427}
NOTICE = (1388, 8, 1482, 38)
KALVGIT = (1280, 8, 1378, 38)
STATUS_LABEL = (26, 820, 242, 844)
# The command browser at 1500 x 920: the collapsed card, its grip, the first command row once
# dragged open, the first listing line and a free point of the open card.
BROWSER_CARD = (1216, 476, 1480, 592)
BROWSER_GRIP = (1348, 514)
BROWSER_FIRST_ROW = (1300, 613)
BROWSER_FIRST_LINE = (1228, 523, 1462, 545)
BROWSER_FREE = (1467, 700)
BROWSER_FILL = "FBF9F4"
# The Solar tab and its card at 1500 x 920 (scale 1): GENERATE SHADOW, a point of the dome's
# ring, and where the start settings' sun stands on the dome.
SOLAR_TAB = (1454, 113)
SOLAR_CARD = (753, 135, 1191, 701)
SOLAR_GENERATE = (790, 640)
SOLAR_RING = (1047, 285)
SOLAR_SUN = (980, 335)
# The notices card under NOTICE at 1500 x 920, and its Close and "No server set" buttons.
NOTICES_CARD = (1040, 50, 1480, 355)
NOTICES_CLOSE = (1394, 60, 1468, 90)
NOTICES_NO_SERVER = (1052, 314, 1168, 344)
# The suggestion card of five names above the command line.
SUGGESTION_CARD = (130, 698, 360, 811)
# The rail's nine group buttons: 48 high every 54 from y 94, between x 12 and 58.
RAIL_BUTTONS = [(12, 94 + 54 * row, 58, 142 + 54 * row) for row in range(9)]
SMALL_NOTICE = (888, 8, 982, 38)
SMALL_KALVGIT = (780, 8, 878, 38)
# The command line's input colour in the LIGHT and DARK themes, DARK's accent while text is typed,
# and a point of its field right of any text.
LIGHT_INPUT = "F7F5EF"
DARK_INPUT = "3D3D3D"
DARK_WINDOW_BACKGROUND = "454545"
DARK_ACCENT_INPUT = "355F53"
COMMAND_FIELD_BLANK = (1400, 858)
# The side panel at 1500 x 920: the Layer tab's bar, the first two layer rows (right of the
# names), and the "Layer Manager" header; a plain row is white at 0.28 over the card.
LAYER_TAB_BAR = (1312, 125)
ACCENT = "4F9B84"
FIRST_LAYER_ROW = (1446, 292)
SECOND_LAYER_ROW = (1446, 324)
PLAIN_LAYER_ROW = "FCFAF7"
LAYER_MANAGER = (1224, 262, 1472, 286)
NO_DISPLAY_LINE = "Kalvenor startup error: Kalvenor could not create its main window.\n"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def crop(env, x, y, width, height, form):
    screenshot = subprocess.run(["xwd", "-root", "-silent"], env=env, capture_output=True,
                                timeout=WAIT_SECONDS, check=True).stdout
    return subprocess.run(["convert", "xwd:-", "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                           form + ":-"], input=screenshot, capture_output=True,
                          timeout=WAIT_SECONDS, check=True).stdout


def pixel(env, x, y):
    text = crop(env, x, y, 1, 1, "txt").decode()
    # "0,0: (246,243,235)  #F6F3EB  srgb(...)"
    return text.split("#")[-1].split()[0][:6].upper()


def near(colour, expected, tolerance):
    return all(abs(int(colour[i:i + 2], 16) - int(expected[i:i + 2], 16)) <= tolerance
               for i in (0, 2, 4))


class Picture:
    """One screenshot of the window's client area, read pixel by pixel."""

    def __init__(self, env, x, y, width, height):
        self.width = width
        self.rgb = crop(env, x, y, width, height, "rgb")

    def at(self, x, y):
        offset = (y * self.width + x) * 3
        return self.rgb[offset:offset + 3]

    def hex(self, x, y):
        return self.at(x, y).hex().upper()

    def inked(self, rect):
        """Pixels of the rectangle (left, top, right, bottom) that differ from its top-left
        corner's colour by more than 60 in a channel: text or icon strokes."""
        left, top, right, bottom = rect
        ground = self.at(left + 3, top + 3)
        return sum(1 for yy in range(top, bottom) for xx in range(left, right)
                   if max(abs(a - b) for a, b in zip(self.at(xx, yy), ground)) > 60)

    def accent_ink(self, rect):
        """Pixels of the rectangle in the accent's green: green at least 50 above red."""
        left, top, right, bottom = rect
        return sum(1 for yy in range(top, bottom) for xx in range(left, right)
                   if self.at(xx, yy)[1] - self.at(xx, yy)[0] >= 50)


def check_chrome(kalvenor, probe, env):
    """The chrome as a user first sees it, the suggestion card, the running command's name and
    the top bar's buttons after a resize."""
    with running(kalvenor, env) as program:
        geometry = find_window(probe, env, TITLE, WAIT_SECONDS * 1000)
        if not geometry:
            fail("no window appeared for the chrome")
        window, x, y, width, height = geometry

        def picture():
            return Picture(env, x, y, width, height)

        if not wait_for(lambda: near(pixel(env, x + 1000, y + 2), CHROME_BAR, 2)):
            fail("the top bar at (1000, 2) is #%s, not #%s" % (pixel(env, x + 1000, y + 2),
                                                              CHROME_BAR))
        shot = picture()
        expected = [((1000, 20), CHROME_BAR, 2), ((300, 905), CHROME_BAR, 2),
                    ((358, 24), ACCENT_SOFT, 0),
                    ((718, 24), "F5EFE2", 2)]
        expected += [((px, 896), ACCENT_SOFT, 0) for px in PILLS_ON.values()]
        expected += [((px, 896), CHROME_BAR, 0) for px in PILLS_OFF.values()]
        for point, colour, tolerance in expected:
            if not near(shot.hex(*point), colour, tolerance):
                fail("%r is #%s, not #%s" % (point, shot.hex(*point), colour))
        for name, rect in [("NOTICE", NOTICE), ("KalvGit", KALVGIT),
                           ("the status label", STATUS_LABEL)] + [
                               ("rail button %d" % i, r) for i, r in enumerate(RAIL_BUTTONS)]:
            if shot.inked(rect) < 10:
                fail("%s %r shows no text or icon" % (name, rect))
        if shot.accent_ink(STATUS_LABEL) != 0:
            fail("the idle status label shows accent pixels")
        _, top, right, _ = SUGGESTION_CARD
        inside, above = (right - 10, top + 7), (right - 10, top - 8)
        if shot.hex(*inside) != CANVAS:
            fail("a suggestion card shows before anything was typed")

        keys(env, window, "l")
        if not wait_for(lambda: pixel(env, x + inside[0], y + inside[1]) != CANVAS):
            fail("typing L raises no suggestion card at %r" % (inside,))
        shot = picture()
        if not near(shot.hex(*inside), CHROME_BAR, 16) or shot.hex(*above) != CANVAS:
            fail("the suggestion card is not at %r: #%s inside, #%s above"
                 % (SUGGESTION_CARD, shot.hex(*inside), shot.hex(*above)))
        keys(env, window, "i", "n", "e", "space")
        if not wait_for(lambda: picture().accent_ink(STATUS_LABEL) > 0):
            fail("the running LINE does not show in the accent colour in %r" % (STATUS_LABEL,))
        keys(env, window, "Escape")

        subprocess.run(["xdotool", "windowsize", "--sync", window, "1000", "700"], env=env,
                       check=True, timeout=WAIT_SECONDS)
        if not wait_for(lambda: near(pixel(env, x + 950, y + 2), CHROME_BAR, 2)
                        and Picture(env, x, y, 1000, 700).inked(SMALL_NOTICE) >= 10):
            fail("after the resize the NOTICE button is not inside %r" % (SMALL_NOTICE,))
        shot = Picture(env, x, y, 1000, 700)
        for name, rect in (("NOTICE", SMALL_NOTICE), ("KalvGit", SMALL_KALVGIT)):
            if shot.inked(rect) < 10:
                fail("after the resize %s shows no text in %r" % (name, rect))
        subprocess.run([probe, "close", window], env=env, check=True, timeout=WAIT_SECONDS)
        check_clean_exit(program, "closing")


def line_shown(env, geometry, centre):
    """The typed line from the canvas centre to 100 pixels right of it: the two rows it
    straddles (the centre's and the one above) are no longer the canvas from 7 to 92 pixels
    right of the centre, while the rows 7 above and below and the point 10 left of the centre
    still are."""
    _, x, y, _, _ = geometry
    cx, cy = x + centre[0], y + centre[1]
    rows = crop(env, cx + 7, cy - 1, 86, 2, "rgb")
    canvas = bytes.fromhex(CANVAS)
    for offset in range(0, len(rows), 3):
        if rows[offset:offset + 3] == canvas:
            return False
    return all(pixel(env, *point) == CANVAS
               for point in ((cx + 40, cy - 7), (cx + 40, cy + 7), (cx - 10, cy)))


def wait_for(condition):
    """Asks again a bounded number of times: a frame follows what caused it."""
    for _ in range(100):
        if condition():
            return True
    return False


def wait_for_title(probe, env, title):
    # A title change is no structure change the probe wakes for: ask again, a bounded number
    # of times.
    for _ in range(WAIT_SECONDS * 10):
        if find_window(probe, env, title, 100):
            return True
    return False


def keys(env, window, *names):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, check=True,
                   timeout=WAIT_SECONDS)
    for name in names:
        subprocess.run(["xdotool", "key", "--delay", "20", name], env=env, check=True,
                       timeout=WAIT_SECONDS)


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


def mouse(env, *steps):
    """xdotool mouse steps, each a list of arguments ("mousemove", x, y), ("click", 1), ..."""
    for step in steps:
        arguments = [str(part) for part in step]
        if arguments[0] == "mousemove":
            arguments.insert(1, "--sync")
        subprocess.run(["xdotool"] + arguments, env=env, check=True, timeout=WAIT_SECONDS)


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


def eventually(check):
    """The frame follows the input: look again a bounded number of times."""
    for _ in range(100):
        if check():
            return True
    return False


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


def typed(text):
    """xdotool key names of the characters of a command line."""
    names = {" ": "space", ",": "comma", "-": "minus", ".": "period"}
    return [names.get(c, c) for c in text]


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


def drag(env, start, end, modifier=None):
    """A left-button drag through a point halfway, with the modifier key held when given."""
    middle = ((start[0] + end[0]) // 2, (start[1] + end[1]) // 2)
    steps = [("mousemove",) + start, ("mousedown", 1), ("mousemove",) + middle,
             ("mousemove",) + end, ("mouseup", 1)]
    if modifier:
        steps = [("keydown", modifier)] + steps + [("keyup", modifier)]
    mouse(env, *steps)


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


@contextlib.contextmanager
def running(kalvenor, env):
    """The program started on the display; killed if a check leaves it running."""
    program = subprocess.Popen([kalvenor], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        yield program
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


def check_clean_exit(program, after):
    code = program.wait(timeout=WAIT_SECONDS)
    stderr = program.stderr.read().decode()
    if code != 0:
        fail("exit code after %s is %d\n%s" % (after, code, stderr))
    if "LeakSanitizer" in stderr or "ERROR" in stderr:
        fail("the program reported errors:\n" + stderr)


def close_program(probe, env, window, program, after):
    """Closes the window; a journaled command may have marked the drawing, and No discards it."""
    subprocess.run([probe, "close", window], env=env, check=True, timeout=WAIT_SECONDS)
    # Whichever comes first: the program ends, or its question appears. A loaded machine may
    # take seconds to do either.
    for _ in range(WAIT_SECONDS * 10):
        if program.poll() is not None:
            break
        question = find_window(probe, env, CLOSE_QUESTION, 100)
        if question:
            keys(env, question[0], "alt+n")
            break
    else:
        fail("closing after %s neither ended the program nor asked" % after)
    check_clean_exit(program, after)


def check_themes(kalvenor, probe, env, root):
    """The theme a command picks fades in, is kept in ui_settings.ini, and is the first frame's
    at the next start."""
    env = dict(env)
    env["XDG_DATA_HOME"] = os.path.join(root, "themes_data_home")
    os.makedirs(env["XDG_DATA_HOME"], mode=0o700)
    mark_first_run_appload_seen(env["XDG_DATA_HOME"])
    settings = os.path.join(env["XDG_DATA_HOME"], "kalvenor", "ui_settings.ini")
    with running(kalvenor, env) as program:
        geometry = find_window(probe, env, TITLE, WAIT_SECONDS * 1000)
        if not geometry:
            fail("no window appeared for the themes")
        window, x, y, _, _ = geometry
        blank = (x + COMMAND_FIELD_BLANK[0], y + COMMAND_FIELD_BLANK[1])
        if not wait_for(lambda: pixel(env, *blank) == LIGHT_INPUT):
            fail("the command line at %r is #%s, not #%s" % (COMMAND_FIELD_BLANK,
                                                              pixel(env, *blank), LIGHT_INPUT))
        keys(env, window, *typed("theme dark"), "Return")
        if not wait_for(lambda: pixel(env, *blank) == DARK_INPUT):
            fail("after THEME DARK the command line is #%s, not #%s" % (pixel(env, *blank),
                                                                       DARK_INPUT))
        with open(settings) as ini:
            if "\ntheme=DARK\n" not in ini.read():
                fail("ui_settings.ini does not say theme=DARK")
        keys(env, window, *typed("TEXT"), "Return", *typed("0,0"), "Return")
        if not wait_for(lambda: pixel(env, *blank) == DARK_ACCENT_INPUT):
            fail("while TEXT waits for its text the command line is #%s, not #%s"
                 % (pixel(env, *blank), DARK_ACCENT_INPUT))
        keys(env, window, "Escape")
        close_program(probe, env, window, program, "the theme switch")

    with running(kalvenor, env) as program:
        geometry = find_window(probe, env, TITLE, WAIT_SECONDS * 1000)
        if not geometry:
            fail("no window appeared at the second start")
        window, x, y, _, _ = geometry
        # The first frame paints the window's background beside the rail in the stored theme.
        if not wait_for(lambda: pixel(env, x + 62, y + 300) == DARK_WINDOW_BACKGROUND):
            fail("the second start's window is #%s beside the rail, not #%s"
                 % (pixel(env, x + 62, y + 300), DARK_WINDOW_BACKGROUND))
        first = pixel(env, x + COMMAND_FIELD_BLANK[0], y + COMMAND_FIELD_BLANK[1])
        if first != DARK_INPUT:
            fail("the second start's first frame shows the command line #%s, not #%s"
                 % (first, DARK_INPUT))
        close_program(probe, env, window, program, "the second start")


def check_side_panel(kalvenor, probe, env):
    """The side panel as it opens, and the layer list after LAYERADD."""
    with running(kalvenor, env) as program:
        geometry = find_window(probe, env, TITLE, WAIT_SECONDS * 1000)
        if not geometry:
            fail("no window appeared for the side panel")
        window, x, y, width, height = geometry

        def at(point):
            return pixel(env, x + point[0], y + point[1])

        if not wait_for(lambda: at(LAYER_TAB_BAR) == ACCENT):
            fail("the Layer tab's bar %r is #%s, not #%s" % (LAYER_TAB_BAR, at(LAYER_TAB_BAR),
                                                              ACCENT))
        shot = Picture(env, x, y, width, height)
        if shot.hex(*FIRST_LAYER_ROW) != ACCENT_SOFT:
            fail("layer 0's row %r is #%s, not #%s" % (FIRST_LAYER_ROW,
                                                        shot.hex(*FIRST_LAYER_ROW), ACCENT_SOFT))
        if shot.inked(LAYER_MANAGER) < 10:
            fail("the Layer Manager header %r shows no text" % (LAYER_MANAGER,))
        keys(env, window, *typed("layeradd"), "Return")
        if not wait_for(lambda: at(SECOND_LAYER_ROW) == ACCENT_SOFT):
            fail("after LAYERADD the second row %r is #%s, not #%s"
                 % (SECOND_LAYER_ROW, at(SECOND_LAYER_ROW), ACCENT_SOFT))
        if not near(at(FIRST_LAYER_ROW), PLAIN_LAYER_ROW, 2):
            fail("after LAYERADD layer 0's row is #%s, not #%s" % (at(FIRST_LAYER_ROW),
                                                                     PLAIN_LAYER_ROW))
        check_notices_card(env, x, y, width, height)
        check_solar_card(env, x, y, width, height)
        close_program(probe, env, window, program, "LAYERADD")


def check_command_browser(kalvenor, probe, env):
    """F11 shows the collapsed browser; dragged open it lists commands and a click on a row runs
    it; a list reply shows as a listing."""
    with running(kalvenor, env) as program:
        geometry = find_window(probe, env, TITLE, WAIT_SECONDS * 1000)
        if not geometry:
            fail("no window appeared for the command browser")
        window, x, y, width, height = geometry

        def at(point):
            return pixel(env, x + point[0], y + point[1])

        keys(env, window, "F11")
        if not wait_for(lambda: at(BROWSER_GRIP) == ACCENT):
            fail("after F11 the browser's grip %r is #%s, not #%s" % (BROWSER_GRIP,
                                                                     at(BROWSER_GRIP), ACCENT))
        left, top, right, bottom = BROWSER_CARD
        inside, below = at((left + 20, bottom - 6)), at((left + 20, bottom + 6))
        if inside != BROWSER_FILL or below == BROWSER_FILL:
            fail("the collapsed browser card does not end at y %d: #%s inside, #%s below"
                 % (bottom, inside, below))
        drag(env, (x + BROWSER_GRIP[0], y + BROWSER_GRIP[1]),
             (x + BROWSER_GRIP[0], y + BROWSER_GRIP[1] + 300))
        keys(env, window, *typed("line"))
        if not wait_for(lambda: Picture(env, x, y, width, height).inked(
                (BROWSER_FIRST_ROW[0] - 60, BROWSER_FIRST_ROW[1] - 9, BROWSER_FIRST_ROW[0] + 60,
                 BROWSER_FIRST_ROW[1] + 9)) >= 10):
            fail("the dragged-open browser shows no command row at %r" % (BROWSER_FIRST_ROW,))
        mouse(env, ("mousemove", x + BROWSER_FIRST_ROW[0], y + BROWSER_FIRST_ROW[1]), ("click", 1))
        if not wait_for(lambda: Picture(env, x, y, width, height).accent_ink(STATUS_LABEL) > 0):
            fail("clicking the first row for LINE starts no command")
        keys(env, window, "Escape", "Escape")

        keys(env, window, *typed("layermeta"), "Return")
        if not wait_for(lambda: Picture(env, x, y, width, height).accent_ink(BROWSER_FIRST_LINE) > 0):
            fail("LAYERMETA shows no listing line in the accent colour in %r" % (BROWSER_FIRST_LINE,))
        if at(BROWSER_FREE) != BROWSER_FILL:
            fail("the listing's free area %r is #%s, not #%s" % (BROWSER_FREE, at(BROWSER_FREE),
                                                                 BROWSER_FILL))
        close_program(probe, env, window, program, "the command browser")


def check_solar_card(env, x, y, width, height):
    """The Solar tab shows the Solar card beside the side panel with the start site's sun."""
    mouse(env, ("mousemove", x + SOLAR_TAB[0], y + SOLAR_TAB[1]), ("click", 1))
    if not wait_for(lambda: pixel(env, x + SOLAR_GENERATE[0], y + SOLAR_GENERATE[1]) == ACCENT):
        fail("the Solar tab shows no GENERATE SHADOW button at %r" % (SOLAR_GENERATE,))
    shot = Picture(env, x, y, width, height)
    left, top, right, bottom = SOLAR_CARD
    for point in ((left + 6, top + 200), (right - 6, top + 200)):
        if shot.hex(*point) == CANVAS:
            fail("the Solar card does not cover %r" % (point,))
    for point in ((left - 6, top + 200), (left + 200, bottom + 6)):
        if shot.hex(*point) != CANVAS:
            fail("the Solar card reaches %r (#%s)" % (point, shot.hex(*point)))
    if shot.inked((SOLAR_RING[0] - 2, SOLAR_RING[1] - 2, SOLAR_RING[0] + 3, SOLAR_RING[1] + 3)) < 1:
        fail("the sky dome's ring does not pass %r" % (SOLAR_RING,))
    sun = [(px, py) for px in range(SOLAR_SUN[0] - 4, SOLAR_SUN[0] + 5)
           for py in range(SOLAR_SUN[1] - 4, SOLAR_SUN[1] + 5) if shot.hex(px, py) == ACCENT]
    if not sun:
        fail("no accent sun within 4 pixels of %r" % (SOLAR_SUN,))


def check_notices_card(env, x, y, width, height):
    """A click on NOTICE opens the notices card over the canvas; a second click closes it."""
    over_canvas = (NOTICES_CARD[0] + 60, 200)
    mouse(env, ("mousemove", x + 1390, y + 20), ("click", 1))
    if not wait_for(lambda: pixel(env, x + over_canvas[0], y + over_canvas[1]) != CANVAS):
        fail("clicking NOTICE shows no card over the canvas at %r" % (over_canvas,))
    shot = Picture(env, x, y, width, height)
    for name, rect in (("Close", NOTICES_CLOSE), ("No server set", NOTICES_NO_SERVER)):
        if shot.inked(rect) < 10:
            fail("the notices card's %s button %r shows no text" % (name, rect))
    mouse(env, ("click", 1))
    if not wait_for(lambda: pixel(env, x + over_canvas[0], y + over_canvas[1]) == CANVAS):
        fail("a second click on NOTICE leaves the card open")


def check_without_display(kalvenor, env):
    result = subprocess.run([kalvenor], env=env, capture_output=True, timeout=WAIT_SECONDS)
    if result.returncode != 1:
        fail("without a display the exit code is %d, not 1" % result.returncode)
    if result.stderr.decode() != NO_DISPLAY_LINE:
        fail("without a display stderr is %r" % result.stderr.decode())


def check_window(kalvenor, probe, env):
    with running(kalvenor, env) as program:
        found = subprocess.run([probe, "wait", TITLE, str(WAIT_SECONDS * 1000)], env=env,
                               capture_output=True, timeout=WAIT_SECONDS + 5)
        if found.returncode != 0:
            fail("no window appeared: " + found.stderr.decode())
        window, x, y, width, height, count = found.stdout.decode().split()
        x, y, width, height = int(x), int(y), int(width), int(height)
        if count != "1":
            fail("%s top-level windows named %r" % (count, TITLE))
        if (width, height) != (1500, 920):
            fail("window is %dx%d, not 1500x920" % (width, height))
        # The first frame follows the map; look again a bounded number of times.
        centre = (x + CENTRE[0], y + CENTRE[1])
        if not wait_for(lambda: pixel(env, *centre) == CANVAS):
            fail("canvas centre pixel is #%s, not #%s" % (pixel(env, *centre), CANVAS))
        beside_rail = pixel(env, x + 62, y + 300)
        if beside_rail != WINDOW_BACKGROUND:
            fail("(62, 300) is #%s, not the window's #%s" % (beside_rail, WINDOW_BACKGROUND))
        left, top, right, bottom = COMMAND_FIELD
        field = pixel(env, x + (left + right) // 2, y + (top + bottom) // 2)
        if field in (CANVAS, WINDOW_BACKGROUND):
            fail("no command line in its field: #%s" % field)
        subprocess.run([probe, "close", window], env=env, check=True, timeout=WAIT_SECONDS)
        check_clean_exit(program, "closing")


def main():
    kalvenor, probe, suppressions = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="kalvenor-xvfb-") as root:
        env = private_environment(root, suppressions)
        # A steady caret, so that two pictures of the same command line are equal.
        settings = os.path.join(env["XDG_CONFIG_HOME"], "gtk-3.0")
        os.makedirs(settings)
        with open(os.path.join(settings, "settings.ini"), "w") as ini:
            ini.write("[Settings]\ngtk-cursor-blink = false\n")
        check_without_display(kalvenor, env)
        with xvfb_display(env):
            check_window(kalvenor, probe, env)
            check_chrome(kalvenor, probe, env)
            check_side_panel(kalvenor, probe, env)
            check_command_browser(kalvenor, probe, env)
            check_typing(kalvenor, probe, env)
            check_mouse(kalvenor, probe, env)
            check_selection(kalvenor, probe, env)
            check_themes(kalvenor, probe, env, root)
    print("ok")


if __name__ == "__main__":
    main()
