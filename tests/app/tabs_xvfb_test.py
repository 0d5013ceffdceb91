#!/usr/bin/env python3
"""Document tabs, Open, Save As and drops of the desktop program on a private Xvfb server, as a
person uses them (keyboard and mouse through XTEST, GTK's own file dialogs):
1. a typed line and Ctrl+S: the "Save As" dialog takes a.kvbin, the title names it, and the
   file holds the line;
2. a click on the new-tab button at (240, 67) shows "Untitled";
3. Ctrl+O, Ctrl+L, the path of b.kvbin and Return open b in a new tab with its line on screen;
4. c.kvbin dragged from another program onto the canvas opens in a new tab;
5. Ctrl+Tab goes back to b.kvbin;
6. the recent previews file exists, owner-only, and its plain record starts with "KVRP-1\n";
7. a second program with the same HOME that asks for a.kvbin is refused with the box
   "Kalvenor | File already open";
8. in a.kvbin's tab a second line is drawn, closing asks, Yes saves and ends the program with
   exit code 0, the file holds both lines, and the second program now opens a.kvbin.

Usage: tabs_xvfb_test.py <kalvenor> <x11_window_probe> <kvbin_fixture> <lsan-suppressions>
                        <drag_source> <unseal_previews>
"""

import os
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from xvfb_session import WAIT_SECONDS, private_environment, xvfb_display  # noqa: E402
import window_screen as window  # noqa: E402

TITLE = "Kalvenor Vintorela v1.5.50f - "
NEW_TAB_BUTTON = (240, 67)
FIRST_TAB = (100, 67)
ALREADY_OPEN = "Kalvenor | File already open"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def fixture(tool, *arguments):
    result = subprocess.run([tool] + list(arguments), capture_output=True, timeout=WAIT_SECONDS)
    if result.returncode != 0:
        fail("kvbin_fixture %s: %s" % (" ".join(arguments), result.stderr.decode()))
    return result.stdout.decode()


def titled(probe, env, name):
    if not window.wait_for_title(probe, env, TITLE + name):
        fail("the title never became %r" % (TITLE + name))


def type_text(env, window_id, text):
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id], env=env, check=True,
                   timeout=WAIT_SECONDS)
    subprocess.run(["xdotool", "type", "--delay", "5", text], env=env, check=True,
                   timeout=WAIT_SECONDS)


def dialog(probe, env, title):
    found = window.find_window(probe, env, title, WAIT_SECONDS * 1000)
    if not found:
        fail("no %r dialog appeared" % title)
    return found[0]


def type_line(env, window_id, start, end):
    """LINE from start to end typed into the command line, then Return to finish it."""
    window.keys(env, window_id)
    type_text(env, window_id, "line %d,%d %d,%d" % (start + end))
    window.keys(env, window_id, "Return", "Return")


def column_shown(env, geometry, centre):
    """b's line: from the canvas centre 100 pixels up, the column there and the one beside it
    are no longer the canvas from 7 to 92 pixels above the centre."""
    _, x, y, _, _ = geometry
    cx, cy = x + centre[0], y + centre[1]
    columns = window.crop(env, cx - 1, cy - 92, 2, 86, "rgb")
    canvas = bytes.fromhex(window.CANVAS)
    return all(columns[row * 6:row * 6 + 3] != canvas or columns[row * 6 + 3:row * 6 + 6] != canvas
               for row in range(86))


def open_through_dialog(probe, env, window_id, path, expected_window):
    """Ctrl+O, Ctrl+L, the path and Return, until the window named expected_window shows: the
    chooser fills its location entry's completion while it reads the folder, and a Return that
    comes before may only finish the name, so the entry is filled again a bounded number of
    times."""
    window.keys(env, window_id, "ctrl+o")
    chooser = dialog(probe, env, "Open")
    for _ in range(3):
        window.keys(env, chooser, "ctrl+l", "ctrl+a")
        type_text(env, chooser, path)
        window.keys(env, chooser, "Return")
        if window.find_window(probe, env, expected_window, WAIT_SECONDS * 300):
            return
    fail("the Open dialog did not open %s" % path)


def check_previews(unseal, env):
    """The previews of the drawings opened so far, sealed for the user."""
    store = os.path.join(env["XDG_DATA_HOME"], "kalvenor", "recent-previews.dpapi")
    if not os.path.isfile(store):
        fail("no %s after opening drawings" % store)
    mode = stat.S_IMODE(os.stat(store).st_mode)
    if mode != 0o600:
        fail("%s has mode %o, not 600" % (store, mode))
    plain = subprocess.run([unseal, store], env=env, capture_output=True, timeout=WAIT_SECONDS)
    if plain.returncode != 0 or not plain.stdout.startswith(b"KVRP-1\n"):
        fail("the unsealed previews do not start with KVRP-1: %r" % plain.stdout[:20])


def check_tabs(kalvenor, probe, tool, drag_source, unseal, env, folder):
    a, b, c = (os.path.join(folder, name) for name in ("a.kvbin", "b.kvbin", "c.kvbin"))
    fixture(tool, "write", b, "0", "0", "0", "100")
    fixture(tool, "write", c, "0", "0", "50", "50")
    with window.running(kalvenor, env) as first:
        geometry = window.find_window(probe, env, TITLE + "Untitled", WAIT_SECONDS * 1000)
        if not geometry:
            fail("no window appeared")
        main, left, top = geometry[0], geometry[1], geometry[2]

        # 1. A line, Ctrl+S and the name in the "Save As" dialog.
        type_line(env, main, (0, 0), (100, 0))
        if not window.wait_for(lambda: window.line_shown(env, geometry, window.CENTRE)):
            fail("the typed line does not show")
        window.keys(env, main, "ctrl+s")
        saver = dialog(probe, env, "Save As")
        window.keys(env, saver, "ctrl+a")
        type_text(env, saver, a)
        window.keys(env, saver, "Return")
        titled(probe, env, "a.kvbin")
        if fixture(tool, "lines", a) != "0 0 100 0\n":
            fail("a.kvbin does not reopen with the typed line: %r" % fixture(tool, "lines", a))

        # 2. The new-tab button.
        window.mouse(env, ("mousemove", left + NEW_TAB_BUTTON[0], top + NEW_TAB_BUTTON[1]),
                     ("click", 1))
        titled(probe, env, "Untitled")
        if not window.wait_for(lambda: window.pixel(env, left + 700, top + 447) == window.CANVAS):
            fail("the new tab still shows a drawing")

        # 3. Ctrl+O with a typed location.
        open_through_dialog(probe, env, main, b, TITLE + "b.kvbin")
        if not window.wait_for(lambda: column_shown(env, geometry, window.CENTRE)):
            fail("b's line does not show above the canvas centre")

        # 4. c.kvbin dragged from another program and dropped on the canvas.
        dropped = subprocess.run([drag_source, str(left + 900), str(top + 600), c], env=env,
                                 capture_output=True, timeout=WAIT_SECONDS)
        if dropped.returncode != 0:
            fail("the drop was not taken: %s" % dropped.stdout.decode())
        titled(probe, env, "c.kvbin")

        # 5. Ctrl+Tab goes back to the tab used before.
        window.keys(env, main, "ctrl+Tab")
        titled(probe, env, "b.kvbin")

        # 6. The drawings opened keep protected previews.
        check_previews(unseal, env)

        # 7. A second program asks for a.kvbin.
        with window.running(kalvenor, env) as second:
            other = window.find_window(probe, env, TITLE + "Untitled", WAIT_SECONDS * 1000)
            if not other:
                fail("the second program showed no window")
            open_through_dialog(probe, env, other[0], a, ALREADY_OPEN)
            box = dialog(probe, env, ALREADY_OPEN)
            window.keys(env, box, "Return")

            # 8. A second line in a.kvbin; closing with Yes saves it. Without a window manager
            # the second window lies over the first until the first is raised.
            subprocess.run(["xdotool", "windowraise", main], env=env, check=True,
                           timeout=WAIT_SECONDS)
            window.mouse(env, ("mousemove", left + FIRST_TAB[0], top + FIRST_TAB[1]),
                         ("click", 1))
            titled(probe, env, "a.kvbin")
            type_line(env, main, (0, 0), (0, -100))
            subprocess.run([probe, "close", main], env=env, check=True, timeout=WAIT_SECONDS)
            question = dialog(probe, env, window.CLOSE_QUESTION)
            window.keys(env, question, "alt+y")
            window.check_clean_exit(first, "Yes = Save all")
            lines = fixture(tool, "lines", a)
            if lines != "0 -100 0 0\n0 0 100 0\n":
                fail("a.kvbin does not hold both lines: %r" % lines)

            open_through_dialog(probe, env, other[0], a, TITLE + "a.kvbin")
            subprocess.run([probe, "close", other[0]], env=env, check=True, timeout=WAIT_SECONDS)
            window.check_clean_exit(second, "closing the second program")


def main():
    kalvenor, probe, tool, suppressions, drag_source, unseal = sys.argv[1:7]
    with tempfile.TemporaryDirectory(prefix="kalvenor-tabs-xvfb-") as root:
        env = private_environment(root, suppressions)
        settings = os.path.join(env["XDG_CONFIG_HOME"], "gtk-3.0")
        os.makedirs(settings)
        with open(os.path.join(settings, "settings.ini"), "w") as ini:
            ini.write("[Settings]\ngtk-cursor-blink = false\n")
        folder = os.path.join(root, "drawings")
        os.makedirs(folder)
        with xvfb_display(env):
            check_tabs(kalvenor, probe, tool, drag_source, unseal, env, folder)
    print("ok")


if __name__ == "__main__":
    main()
