#!/usr/bin/env python3
"""MVIEW compare of the desktop program on a private Xvfb server, as a person uses it: a.kvbin
holds a red filled square when it is committed first and a blue one, further right, when it is
committed again; GITCOMPARE typed into the command line shows, within a bounded wait, the
compare divider (105, 118, 176) in the content area with red only left of it and blue only
right of it.

Usage: version_store_xvfb_test.py <kalvenor> <x11_window_probe> <kvbin_fixture>
                                  <lsan-suppressions> [screenshot.png]
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from xvfb_session import WAIT_SECONDS, private_environment, xvfb_display  # noqa: E402
import tabs_xvfb_test as tabs  # noqa: E402
import window_xvfb_test as window  # noqa: E402

TITLE = tabs.TITLE
DIVIDER = (105, 118, 176)
# The divider runs down the content area (rows are sampled every second one); anything shorter
# is some other line of its colour.
MIN_DIVIDER_ROWS = 100


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def command(env, window_id, line):
    tabs.type_text(env, window_id, line)
    window.keys(env, window_id, "Return")


def split_by_divider(env, geometry):
    """(divider column, red columns, blue columns) of the window's picture; the divider is the
    column with the most pixels of its colour."""
    _, x, y, width, height = geometry
    rgb = window.crop(env, x, y, width, height, "rgb")
    divider_count = {}
    red, blue = set(), set()
    for row in range(0, height, 2):
        base = row * width * 3
        for column in range(width):
            r, g, b = rgb[base + column * 3:base + column * 3 + 3]
            if all(abs(c - d) <= 12 for c, d in zip((r, g, b), DIVIDER)):
                divider_count[column] = divider_count.get(column, 0) + 1
            elif r > 180 and g < 90 and b < 90:
                red.add(column)
            elif b > 180 and r < 90 and g < 90:
                blue.add(column)
    if not divider_count:
        return None, red, blue
    column = max(divider_count, key=divider_count.get)
    return (column if divider_count[column] > MIN_DIVIDER_ROWS else None), red, blue


def save_picture(env, geometry, screenshot):
    if not screenshot:
        return
    _, x, y, width, height = geometry
    with open(screenshot, "wb") as out:
        out.write(window.crop(env, x, y, width, height, "png"))


def check_compare(kalvenor, probe, tool, env, folder, screenshot):
    drawing = os.path.join(folder, "a.kvbin")
    tabs.fixture(tool, "square", drawing, "0", "0", "100", "ff0000")
    with window.running(kalvenor, env) as program:
        geometry = window.find_window(probe, env, TITLE + "Untitled", WAIT_SECONDS * 1000)
        if not geometry:
            fail("no window appeared")
        main = geometry[0]
        tabs.open_through_dialog(probe, env, main, drawing, TITLE + "a.kvbin")
        geometry = window.find_window(probe, env, TITLE + "a.kvbin", WAIT_SECONDS * 1000)
        command(env, main, "GITINIT")
        command(env, main, "GITCOMMIT red square")
        tabs.fixture(tool, "square", drawing, "150", "0", "100", "0000ff")
        command(env, main, "GITCOMMIT blue square")
        command(env, main, "GITCOMPARE")

        found = [None, set(), set()]

        def shown():
            found[:] = split_by_divider(env, geometry)
            divider, red, blue = found
            return divider is not None and len(red) > 10 and len(blue) > 10

        if not window.wait_for(shown):
            save_picture(env, geometry, screenshot)
            fail("no compare with a divider, red and blue appeared (divider %s, %d red and %d "
                 "blue columns)" % (found[0], len(found[1]), len(found[2])))
        divider, red, blue = found
        if max(red) >= divider:
            fail("red reaches column %d, right of the divider at %d" % (max(red), divider))
        if min(blue) <= divider:
            fail("blue reaches column %d, left of the divider at %d" % (min(blue), divider))
        save_picture(env, geometry, screenshot)
        window.close_program(probe, env, main, program, "the compare")


def main():
    kalvenor, probe, tool, suppressions = sys.argv[1:5]
    screenshot = sys.argv[5] if len(sys.argv) > 5 else None
    with tempfile.TemporaryDirectory(prefix="kalvenor-version-store-xvfb-") as root:
        env = private_environment(root, suppressions)
        folder = os.path.join(root, "project")
        os.makedirs(folder)
        with xvfb_display(env):
            check_compare(kalvenor, probe, tool, env, folder, screenshot)
    print("ok")


if __name__ == "__main__":
    main()
