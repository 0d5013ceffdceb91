#!/usr/bin/env python3
"""The plot-style editor on a private Xvfb server (1920 x 1080), used as a person uses it (XTEST):
1. the probe's editor is a 1192 x 700 "Kalvenor  |  CTB Authoring" window over its owner: in the
   LIGHT palette its header band, the rule under it, the client background, the selected first
   list row and the dark preview panel, whose ACI 1 to 7 strokes have the pens of their
   lineweights (1, 3, 6, 2, 4, 8 and 3 pixels); the four pages shown through their tabs;
2. "FF00A" typed into the RGB field and a click on the list's second row: the list stays on
   ACI 1 and the status line shows at the bottom in the status colour;
3. the field set right, TECHNICAL HIERARCHY chosen in the preset list, Yes to the question and
   SAVE CTB: the probe's table has ACI 1 to 7 at 0.50, 0.18, 0.25, 0.13, 0.35, 0.70, 0.25 mm;
4. theme indexes 4 and 255 open LIGHT, 1 DARK; Esc cancels with the table unchanged.

Usage: ctb_editor_xvfb_test.py <x11_window_probe> <ctb_editor_probe> <lsan-suppressions>
The pages' pictures are written to $KV_CTB_EDITOR_PAGES (a folder) when it is set.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from xvfb_session import (WAIT_SECONDS, find_window, private_environment,  # noqa: E402
                          save_window_png, window_painted, window_rgb, xvfb_display)
import window_screen as window  # noqa: E402

EDITOR = "Kalvenor  |  CTB Authoring"
QUESTION = "Apply CTB preset"
SIZE = (1192, 700)
HEADER = ((5, 5), "FBF9F4")
RULE = ((5, 63), "D8D4CA")
BACKGROUND = ((5, 100), "F6F3EB")
FIRST_ROW = ((22, 117), "D9E9E2")
SECOND_ROW = ((22, 145), "F7F5EF")
PREVIEW = ((40, 552), "232323")
DARK_BACKGROUND = ((5, 100), "454545")
STATUS = "C8A35B"
STATUS_BAND = (25, 673, 847, 694)
# Stroke centres of ACI 1 to 7 in the preview (its top at H - 154) and their object colours.
STROKE_COLUMN = 300
STROKE_CENTRES = [576 + 9 * k for k in range(7)]
STROKE_COLOURS = [(255, 0, 0), (255, 255, 0), (0, 255, 0), (0, 255, 255), (0, 0, 255),
                  (255, 0, 255), (255, 255, 255)]
STROKE_PENS = [1, 3, 6, 2, 4, 8, 3]
TABS = [(1096, 132 + 51 * k) for k in range(4)]
PAGE_NAMES = ["01_color", "02_line", "03_output", "04_preview"]
RGB_FIELD = (324, 269)
SECOND_LIST_ROW = (60, 157)
PRESET_LIST = (1040, 28)
SAVE_CTB = (958, 678)
CANCELLED = ("result=0 lineweights=0.0000,0.2500,0.5000,0.1300,0.3500,0.7000,0.2500 "
             "rgb1=000000 object1=1")
HIERARCHY = ("result=1 lineweights=0.5000,0.1800,0.2500,0.1300,0.3500,0.7000,0.2500 "
             "rgb1=000000 object1=0")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def rgb_at(rgb, x, y):
    at = (y * SIZE[0] + x) * 3
    return rgb[at], rgb[at + 1], rgb[at + 2]


def stroke_heights(rgb):
    """For each ACI 1..7, how many pixels of its colour the preview's column holds around its
    stroke centre."""
    heights = []
    for centre, colour in zip(STROKE_CENTRES, STROKE_COLOURS):
        heights.append(sum(rgb_at(rgb, STROKE_COLUMN, y) == colour
                           for y in range(centre - 4, centre + 5)))
    return heights


def status_pixels(env, ident):
    rgb = window_rgb(env, ident)
    left, top, right, bottom = STATUS_BAND
    wanted = bytes.fromhex(STATUS)
    return sum(bytes(rgb_at(rgb, x, y)) == wanted
               for y in range(top, bottom) for x in range(left, right))


def gone(probe, env, title):
    for _ in range(WAIT_SECONDS * 10):
        if not find_window(probe, env, title, 100):
            return True
    return False


def click(env, geometry, point):
    _, x, y, _, _ = geometry
    window.mouse(env, ("mousemove", x + point[0], y + point[1]), ("click", 1))


def started(editor_probe, probe, env, theme, *pixels):
    """The probe with its editor shown and painted: (process, window geometry)."""
    process = subprocess.Popen([editor_probe, str(theme)], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    found = find_window(probe, env, EDITOR, WAIT_SECONDS * 1000)
    if not found:
        process.kill()
        fail("the probe showed no %r window:\n%s" % (EDITOR, process.communicate()[1].decode()))
    if not window_painted(probe, env, found[0], *pixels):
        process.kill()
        fail("theme %d never painted %r" % (theme, pixels))
    return process, found


def result_of(process):
    out, err = process.communicate(timeout=WAIT_SECONDS)
    if process.returncode != 0 or "ERROR" in err.decode():
        fail("the probe ended with %d:\n%s" % (process.returncode, err.decode()))
    return out.decode().strip()


def ended(process):
    if process.poll() is None:
        process.kill()
        process.wait()


def replace_field(env, geometry, point, text):
    click(env, geometry, point)
    window.keys(env, geometry[0], "ctrl+a", *window.typed(text))


def check_look_and_pages(editor_probe, probe, env, pages):
    process, geometry = started(editor_probe, probe, env, 0, HEADER, RULE, BACKGROUND, FIRST_ROW,
                                PREVIEW)
    try:
        ident = geometry[0]
        if tuple(geometry[3:]) != SIZE:
            fail("the editor is %dx%d, not %dx%d" % (*geometry[3:], *SIZE))
        heights = stroke_heights(window_rgb(env, ident))
        if heights != STROKE_PENS:
            fail("the preview's strokes are %r pixels high, not %r" % (heights, STROKE_PENS))
        for tab, name in reversed(list(zip(TABS, PAGE_NAMES))):
            click(env, geometry, tab)
            # The active tab takes the selection colour.
            if not window_painted(probe, env, ident, ((tab[0] - 60, tab[1] - 12), "D9E9E2")):
                fail("the %s tab never showed as active" % name)
            if pages:
                save_window_png(env, ident, os.path.join(pages, "ctb_editor_%s.png" % name))

        replace_field(env, geometry, RGB_FIELD, "FF00A")
        click(env, geometry, SECOND_LIST_ROW)
        if not window_painted(probe, env, ident, FIRST_ROW, SECOND_ROW):
            fail("a click on the second row moved the list off ACI 1 with a refused field")
        if status_pixels(env, ident) < 20:
            fail("the refused RGB field shows no status line")

        replace_field(env, geometry, RGB_FIELD, "000000")
        click(env, geometry, PRESET_LIST)
        window.keys(env, ident, "Down", "Down", "Down", "Down", "Return")
        question = find_window(probe, env, QUESTION, WAIT_SECONDS * 1000)
        if not question:
            fail("choosing TECHNICAL HIERARCHY asked no %r question" % QUESTION)
        window.keys(env, question[0], "y")
        if not gone(probe, env, QUESTION):
            fail("\"y\" did not answer the preset question")
        click(env, geometry, SAVE_CTB)
        result = result_of(process)
        if result != HIERARCHY:
            fail("SAVE CTB after the preset gives %r, not %r" % (result, HIERARCHY))
    finally:
        ended(process)


def check_themes(editor_probe, probe, env):
    for theme, background in ((4, BACKGROUND), (255, BACKGROUND), (1, DARK_BACKGROUND)):
        process, geometry = started(editor_probe, probe, env, theme, background)
        try:
            window.keys(env, geometry[0], "Escape")
            result = result_of(process)
            if result != CANCELLED:
                fail("Esc in theme %d gives %r, not %r" % (theme, result, CANCELLED))
        finally:
            ended(process)


def main():
    probe, editor_probe, suppressions = sys.argv[1:4]
    pages = os.environ.get("KV_CTB_EDITOR_PAGES")
    with tempfile.TemporaryDirectory(prefix="kalvenor-ctb-editor-xvfb-") as root:
        env = private_environment(root, suppressions)
        with xvfb_display(env):
            check_look_and_pages(editor_probe, probe, env, pages)
            check_themes(editor_probe, probe, env)
    print("ok")


if __name__ == "__main__":
    main()
