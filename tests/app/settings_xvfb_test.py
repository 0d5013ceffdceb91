#!/usr/bin/env python3
"""The Settings window of the desktop program on a private Xvfb server (1920 x 1080), as a person
uses it through XTEST:
1. the quick bar's Settings item opens a 740 x 480 "Kalvenor Settings" window whose four swatches
   show their themes' colours;
2. Charcoal, then OK: the window goes, the command line turns DARK's input colour, and
   ui_settings.ini says theme=DARK;
3. reopened, "1.605" typed as the button scale and Apply: the refusal is a second window titled
   "Kalvenor Settings" while the first stays.

Usage: settings_xvfb_test.py <kalvenor> <x11_window_probe> <lsan-suppressions> [screenshot.png]
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from xvfb_session import WAIT_SECONDS, find_window, private_environment, xvfb_display  # noqa: E402
import window_screen as window  # noqa: E402

SETTINGS = "Kalvenor Settings"
SETTINGS_ITEM = (656, 24)  # the quick bar's sixth button
# Client points of the Settings window and the colour each shows at first.
SWATCH_PIXELS = [((38, 84), "FBF9F4"), ((70, 58), "4F9B84"), ((147, 58), "7B5DB7"),
                 ((224, 58), "C96C5E"), ((301, 58), "69B39D"), ((269, 84), "505050")]
CHARCOAL = (301, 70)
# The second column of the Charcoal swatch's frame: its accent once selected.
CHARCOAL_FRAME = ((266, 70), "69B39D")
BUTTON_SCALE_FIELD = (268, 108)
APPLY = (473, 445)
OK = (563, 445)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def window_image(env, ident, form):
    """The window's own pixels in an ImageMagick format."""
    picture = subprocess.run(["xwd", "-id", ident, "-silent"], env=env, capture_output=True,
                             timeout=WAIT_SECONDS, check=True).stdout
    return subprocess.run(["convert", "xwd:-", form + ":-"], input=picture, capture_output=True,
                          timeout=WAIT_SECONDS, check=True).stdout


def window_pixel(env, ident, x, y):
    picture = subprocess.run(["xwd", "-id", ident, "-silent"], env=env, capture_output=True,
                             timeout=WAIT_SECONDS, check=True).stdout
    text = subprocess.run(["convert", "xwd:-", "-crop", "1x1+%d+%d" % (x, y), "txt:-"],
                          input=picture, capture_output=True, timeout=WAIT_SECONDS,
                          check=True).stdout.decode()
    return text.split("#")[-1].split()[0][:6].upper()


def click(env, x, y):
    window.mouse(env, ("mousemove", x, y), ("click", 1))


def settings_windows(probe, env):
    """(geometry of one, how many) of the windows titled "Kalvenor Settings"."""
    found = subprocess.run([probe, "wait", SETTINGS, "100"], env=env, capture_output=True,
                           timeout=WAIT_SECONDS + 5)
    if found.returncode != 0:
        return None, 0
    ident, x, y, width, height, count = found.stdout.decode().split()
    return (ident, int(x), int(y), int(width), int(height)), int(count)


def wait_for_count(probe, env, count):
    """(True, geometry of one) once count windows are titled "Kalvenor Settings"."""
    for _ in range(WAIT_SECONDS * 10):
        geometry, shown = settings_windows(probe, env)
        if shown == count:
            return True, geometry
    return False, None


def open_settings(probe, env, main_x, main_y):
    click(env, main_x + SETTINGS_ITEM[0], main_y + SETTINGS_ITEM[1])
    shown, geometry = wait_for_count(probe, env, 1)
    if not shown:
        fail("the Settings item opened no %r window" % SETTINGS)
    return geometry


def check_settings(kalvenor, probe, env, screenshot):
    settings_file = os.path.join(env["XDG_DATA_HOME"], "kalvenor", "ui_settings.ini")
    with window.running(kalvenor, env) as program:
        main = find_window(probe, env, window.TITLE, WAIT_SECONDS * 1000)
        if not main:
            fail("no main window appeared")
        main_id, main_x, main_y, _, _ = main
        blank = (main_x + window.COMMAND_FIELD_BLANK[0], main_y + window.COMMAND_FIELD_BLANK[1])
        if not window.wait_for(lambda: window.pixel(env, *blank) == window.LIGHT_INPUT):
            fail("the main window never showed its LIGHT command line")

        ident, x, y, width, height = open_settings(probe, env, main_x, main_y)
        if (width, height) != (740, 480):
            fail("the Settings window is %dx%d, not 740x480" % (width, height))
        # The window's own pixels: the root window of this server does not show a second
        # top-level opened from a click's nested loop (it reads black there).
        for (px, py), colour in SWATCH_PIXELS:
            if not window.wait_for(lambda: window_pixel(env, ident, px, py) == colour):
                fail("Settings (%d, %d) is #%s, not #%s"
                     % (px, py, window_pixel(env, ident, px, py), colour))
        if screenshot:
            with open(screenshot, "wb") as picture:
                picture.write(window_image(env, ident, "png"))

        click(env, x + CHARCOAL[0], y + CHARCOAL[1])
        (fx, fy), accent = CHARCOAL_FRAME
        if not window.wait_for(lambda: window_pixel(env, ident, fx, fy) == accent):
            fail("a click on Charcoal did not select it")
        click(env, x + OK[0], y + OK[1])
        if not wait_for_count(probe, env, 0)[0]:
            fail("OK left the Settings window open")
        if not window.wait_for(lambda: window.pixel(env, *blank) == window.DARK_INPUT):
            fail("after Charcoal and OK the command line is #%s, not #%s"
                 % (window.pixel(env, *blank), window.DARK_INPUT))
        with open(settings_file) as ini:
            if "\ntheme=DARK\n" not in ini.read():
                fail("ui_settings.ini does not say theme=DARK")

        ident, x, y, _, _ = open_settings(probe, env, main_x, main_y)
        click(env, x + BUTTON_SCALE_FIELD[0], y + BUTTON_SCALE_FIELD[1])
        window.keys(env, ident, "ctrl+a", *window.typed("1.605"))
        click(env, x + APPLY[0], y + APPLY[1])
        if not wait_for_count(probe, env, 2)[0]:
            fail("a refused button scale showed no second %r window" % SETTINGS)
        window.keys(env, ident, "Escape")
        subprocess.run([probe, "close", main_id], env=env, timeout=WAIT_SECONDS)
        program.kill()
        program.wait()


def main():
    kalvenor, probe, suppressions = sys.argv[1:4]
    screenshot = sys.argv[4] if len(sys.argv) > 4 else None
    with tempfile.TemporaryDirectory(prefix="kalvenor-settings-xvfb-") as root:
        env = private_environment(root, suppressions)
        with xvfb_display(env):
            check_settings(kalvenor, probe, env, screenshot)
    print("ok")


if __name__ == "__main__":
    main()
