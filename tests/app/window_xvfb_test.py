#!/usr/bin/env python3
"""The desktop program on a private Xvfb server: one top-level window with the program's name,
1500 x 920, the window's background beside the rail, the drawing's background over the canvas
between the rail and the side panel, and the command line in its field above the status bar;
closing it as a window manager does (WM_DELETE_WINDOW) ends the program with exit code 0.
Without a display it exits 1 with one line on stderr. The chrome around the canvas shows in the
LIGHT theme: the bars, the Views and REPORT buttons, the status toggles of a new drawing, text or
icons on the top bar's buttons, the status label and the rail; typing "L" raises the suggestion
card above the command line, "INE" and Space run LINE, whose name shows in the accent colour;
and at 1000 x 700 the NOTICE and KalvGit buttons keep to the right edge. With a fresh data
folder the command line reads in the LIGHT theme's input colour; "theme dark" and Return fade it
to the DARK theme's and write theme=DARK into ui_settings.ini; TEXT with an insertion point takes
the DARK accent; and a second start shows the DARK command line in its first frame. The side
panel opens on its Layer tab, its bar in the accent colour, layer "0" as the current row and the
"Layer Manager" header; LAYERADD makes the new second row the current one and the first a plain
row. The typed and mouse input is window_input_xvfb_test.py's.

Usage: window_xvfb_test.py <kalvenor> <x11_window_probe> <lsan-suppressions>
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb_session import (  # noqa: E402
    WAIT_SECONDS, find_window, mark_first_run_appload_seen, xvfb_display)
from window_screen import (  # noqa: E402
    CANVAS, CENTRE, COMMAND_FIELD, COMMAND_FIELD_BLANK, DARK_INPUT, LIGHT_INPUT, TITLE,
    check_clean_exit, close_program, crop, drag, fail, keys, mouse, near, pixel, running,
    steady_caret_environment, typed, wait_for)

WINDOW_BACKGROUND = "F6F3EB"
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
# The DARK theme's window background, and its command line's accent while text is typed.
DARK_WINDOW_BACKGROUND = "454545"
DARK_ACCENT_INPUT = "355F53"
# The side panel at 1500 x 920: the Layer tab's bar, the first two layer rows (right of the
# names), and the "Layer Manager" header; a plain row is white at 0.28 over the card.
LAYER_TAB_BAR = (1312, 125)
ACCENT = "4F9B84"
FIRST_LAYER_ROW = (1446, 292)
SECOND_LAYER_ROW = (1446, 324)
PLAIN_LAYER_ROW = "FCFAF7"
LAYER_MANAGER = (1224, 262, 1472, 286)
NO_DISPLAY_LINE = "Kalvenor startup error: Kalvenor could not create its main window.\n"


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
        env = steady_caret_environment(root, suppressions)
        check_without_display(kalvenor, env)
        with xvfb_display(env):
            check_window(kalvenor, probe, env)
            check_chrome(kalvenor, probe, env)
            check_side_panel(kalvenor, probe, env)
            check_command_browser(kalvenor, probe, env)
            check_themes(kalvenor, probe, env, root)
    print("ok")


if __name__ == "__main__":
    main()
