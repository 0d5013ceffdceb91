#!/usr/bin/env python3
"""MVIEW compare of the desktop program on a private Xvfb server, as a person uses it: a.kvbin
holds a red filled square when it is committed first and a blue one, further right, when it is
committed again; GITCOMPARE typed into the command line shows, within a bounded wait, the
compare divider (105, 118, 176) in the content area with red only left of it and blue only
right of it. The Drawing Binder page then takes the active drawing through "Add active": its
first sheet row is filled (54, 89, 71), the "Remove" tile is enabled (108, 119, 150) and
"Move up" is not.

Usage: version_store_xvfb_test.py <kalvenor> <x11_window_probe> <kvbin_fixture>
                                  <lsan-suppressions> [screenshot.png]
"""

import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from xvfb_session import WAIT_SECONDS, private_environment, xvfb_display  # noqa: E402
import tabs_xvfb_test as tabs  # noqa: E402
import window_screen as window  # noqa: E402

TITLE = tabs.TITLE
DIVIDER = (105, 118, 176)
# The divider runs down the content area (rows are sampled every second one); anything shorter
# is some other line of its colour.
MIN_DIVIDER_ROWS = 100
# The page's colours: the selected page tab, the first tile and a selected sheet row, an enabled
# tile, and a disabled tile over the binder's fill.
SELECTED_PAGE = (79, 86, 130)
FIRST_TILE_AND_ROW = (54, 89, 71)
ENABLED_TILE = (108, 119, 150)
DISABLED_TILE = (51, 60, 75)
# The page tabs stand this far apart at the test's window size; Drawing Binder follows Compare.
PAGE_TAB_PITCH = 38
# The second and third rows of tiles lie this far below the first.
TILE_ROW_PITCH = 44


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def command(env, window_id, line):
    tabs.type_text(env, window_id, line)
    window.keys(env, window_id, "Return")


def commit(env, window_id, folder, message, count):
    """Commits and waits, within a bounded time, until the store holds `count` commits: a busy
    program takes its typed commands late, and the drawing may change only once it is taken."""
    command(env, window_id, "GITCOMMIT " + message)
    commits = os.path.join(folder, ".kalvgit", "commits")
    deadline = time.monotonic() + WAIT_SECONDS
    while len([name for name in os.listdir(commits) if name.endswith(".kg")]
              if os.path.isdir(commits) else []) < count:
        if time.monotonic() > deadline:
            fail("the commit \"%s\" was not stored" % message)
        time.sleep(0.05)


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


class Picture:
    def __init__(self, env, geometry):
        _, self.x, self.y, self.width, self.height = geometry
        self.rgb = window.crop(env, self.x, self.y, self.width, self.height, "rgb")

    def at(self, column, row):
        base = (row * self.width + column) * 3
        return tuple(self.rgb[base:base + 3])

    def box_of(self, colour, columns, rows, min_width=40):
        """The bounding box (left, top, right, bottom) of the first run of rows, top down, that
        hold at least min_width pixels of the colour within the given columns, or None; edges
        and text of the colour are narrower."""
        found = None
        for row in rows:
            hits = [c for c in columns if near(self.at(c, row), colour)]
            if len(hits) >= min_width:
                left, right = min(hits), max(hits)
                if found is None:
                    found = [left, row, right, row]
                else:
                    found = [min(found[0], left), found[1], max(found[2], right), row]
            elif found is not None:
                break
        return found


def near(pixel, colour, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def click(env, picture, column, row):
    window.mouse(env, ("mousemove", picture.x + column, picture.y + row), ("click", 1))


def check_binder(env, geometry, screenshot):
    """Opens the Drawing Binder page from the compare and adds the active drawing."""
    picture = Picture(env, geometry)
    tab = picture.box_of(SELECTED_PAGE, range(0, picture.width // 5), range(picture.height // 2))
    if not tab:
        fail("no selected page tab in the navigation column")
    click(env, picture, (tab[0] + tab[2]) // 2, (tab[1] + tab[3]) // 2 + PAGE_TAB_PITCH)

    found = {}

    def first_tile_shown():
        shown = Picture(env, geometry)
        found["tile"] = shown.box_of(FIRST_TILE_AND_ROW, range(tab[2], shown.width),
                                     range(shown.height // 2))
        return found["tile"] is not None

    if not window.wait_for(first_tile_shown):
        save_picture(env, geometry, screenshot)
        fail("the Drawing Binder page did not show its tiles")
    left, top, right, bottom = found["tile"]
    add_active = ((left + right) // 2, (top + bottom) // 2 + 2 * TILE_ROW_PITCH)
    click(env, picture, *add_active)

    def sheet_added():
        shown = Picture(env, geometry)
        row = shown.box_of(FIRST_TILE_AND_ROW, range(left, shown.width),
                           range(bottom + 2 * TILE_ROW_PITCH + 4, shown.height))
        tile_row = range(left, shown.width)
        middle = (top + bottom) // 2
        enabled = [c for c in tile_row if c > right and near(shown.at(c, middle), ENABLED_TILE)]
        found.update(row=row, enabled=enabled, shown=shown, middle=middle)
        return row is not None and row[2] - row[0] > 3 * (right - left) and len(enabled) > 20

    if not window.wait_for(sheet_added):
        save_picture(env, geometry, screenshot)
        fail("no filled sheet row and enabled Remove tile after Add active (row %s)"
             % (found.get("row"),))
    shown, middle = found["shown"], found["middle"]
    # The tile right of "Add drawings" is "Move up": disabled with one sheet.
    move_up = next(c for c in range(right + 1, shown.width)
                   if not near(shown.at(c, middle), shown.at(right + 1, middle), 2))
    move_up_centre = shown.at(move_up + (right - left) // 2, middle)
    if not near(move_up_centre, DISABLED_TILE, 8):
        fail("Move up is not disabled: %s" % (move_up_centre,))
    if min(found["enabled"]) <= move_up + (right - left):
        fail("an enabled tile where Move up stands")
    save_picture(env, geometry, screenshot)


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
        commit(env, main, folder, "red square", 1)
        tabs.fixture(tool, "square", drawing, "150", "0", "100", "0000ff")
        commit(env, main, folder, "blue square", 2)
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
        check_binder(env, geometry, screenshot)
        window.close_program(probe, env, main, program, "the binder")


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
