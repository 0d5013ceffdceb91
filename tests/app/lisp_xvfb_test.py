#!/usr/bin/env python3
"""APPLOAD's first-run offer and a typed LISP command in the desktop program on a private Xvfb
server with a fresh HOME. The program runs from a folder of its own (hard links beside the
build's programs) whose "lisp_library" holds box.lsp. On the first start the question box
"Kalvenor APPLOAD · resource preview" shows on its own shortly after the main window (checked in
the screenshot); No closes it. On the second start no question comes; with box.lsp switched on in
the state file, the LISP library view of the side panel's first page shows its Unload button:
a click on it switches the script off (the button changes), a second click on again (the button
is as before), and typing BOX and Return draws the script's line from the canvas centre 100
pixels to the right.

Usage: lisp_xvfb_test.py <kalvenor> <kalvenor_lisp_worker> <x11_window_probe> <lsan-suppressions>
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb_session import (  # noqa: E402
    WAIT_SECONDS, close_discarding_changes, find_window, private_environment, screen_rgb,
    started_program, type_line, xdotool, xvfb_display)

TITLE = "Kalvenor Vintorela v1.5.50f - Untitled"
PREVIEW = "Kalvenor APPLOAD \u00b7 resource preview"
# The toolkit names a window with a non-ASCII title in compound text: the probe matches the
# title's ASCII start (a trailing "*" matches a prefix).
PREVIEW_PREFIX = "Kalvenor APPLOAD *"
CANVAS = bytes.fromhex("212825")
CENTRE = (633, 447)
BOX_LISP = '; Draws the test line\n(defun c:box () (command "LINE" (list 0 0) (list 100 0) ""))\n'
# The right panel of the 1500 x 920 window spans x 1208 to 1488 from y 90: the first page's
# tab, the LISP button of that page and, below box.lsp's row and its comments, its load button.
PROPERTIES_TAB = (1234, 110)
LISP_BUTTON = (1412, 156)
LOAD_BUTTON = (1284, 608)
LOAD_BUTTON_BOX = (1226, 596, 116, 24)
# The id of "box.lsp" in the library folder's root, switched on.
LISP_STATE = "KALVENOR_LISP_STATE_V1\nb77c79096f14ce5d\t1\t\n"
# The offer's timer ticks 750 ms after the window is made (the window tests check its period);
# a loaded machine shows the box later, so this bound only tells the start's own offer from a
# box that comes on some later event.
OFFER_SECONDS = 5.0


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def program_folder(root, kalvenor, worker):
    """A program folder of the test's own: the programs hard-linked (the program finds its
    folder through its own path), its data folders linked, and lisp_library/box.lsp."""
    folder = os.path.join(root, "program")
    os.makedirs(os.path.join(folder, "lisp_library"))
    os.link(kalvenor, os.path.join(folder, "kalvenor"))
    os.link(worker, os.path.join(folder, "kalvenor_lisp_worker"))
    build = os.path.dirname(kalvenor)
    for name in ("assets", "docs", "tools"):
        if os.path.isdir(os.path.join(build, name)):
            os.symlink(os.path.join(build, name), os.path.join(folder, name))
    with open(os.path.join(folder, "lisp_library", "box.lsp"), "w") as script:
        script.write(BOX_LISP)
    return folder


def close_unchanged(program, probe, env, window):
    subprocess.run([probe, "close", window], env=env, check=True, timeout=WAIT_SECONDS)
    code = program.wait(timeout=WAIT_SECONDS)
    stderr = program.stderr.read().decode()
    if code != 0:
        fail("exit code after closing is %d\n%s" % (code, stderr))
    if "LeakSanitizer" in stderr or "ERROR" in stderr:
        fail("the program reported errors:\n" + stderr)


def check_first_start(folder, probe, env):
    with started_program([os.path.join(folder, "kalvenor")], env, folder) as program:
        geometry = find_window(probe, env, TITLE, WAIT_SECONDS * 1000)
        if not geometry:
            fail("no main window titled %r appeared" % TITLE)
        shown = time.monotonic()
        question = find_window(probe, env, PREVIEW_PREFIX, WAIT_SECONDS * 1000)
        if not question:
            fail("the first start showed no %r box" % PREVIEW)
        waited = time.monotonic() - shown
        if waited > OFFER_SECONDS:
            fail("the %r box came %.2f s after the window" % (PREVIEW, waited))
        _, x, y, width, height = question

        def box_painted():
            # The box is mapped before the toolkit paints it: ask again, a bounded number of
            # times.
            pixels = screen_rgb(env, x, y, width, height)
            return len({pixels[i:i + 3] for i in range(0, len(pixels), 3)}) >= 8

        if not any(box_painted() for _ in range(50)):
            fail("the %r box shows no text or icon in the screenshot" % PREVIEW)
        xdotool(env, "windowfocus", "--sync", question[0])
        xdotool(env, "key", "alt+n")
        for _ in range(50):
            if not find_window(probe, env, PREVIEW_PREFIX, 100):
                break
        else:
            fail("No did not close the %r box" % PREVIEW)
        close_unchanged(program, probe, env, geometry[0])


def line_shown(env, geometry):
    """The script's line from the canvas centre to 100 pixels right of it: the rows it straddles
    are no longer the canvas from 7 to 92 pixels right of the centre."""
    _, x, y, _, _ = geometry
    rows = screen_rgb(env, x + CENTRE[0] + 7, y + CENTRE[1] - 1, 86, 2)
    return all(rows[i:i + 3] != CANVAS for i in range(0, len(rows), 3))


def click_at(env, geometry, point):
    _, x, y, _, _ = geometry
    xdotool(env, "mousemove", str(x + point[0]), str(y + point[1]), "click", "1")


def load_button_pixels(env, geometry):
    _, x, y, _, _ = geometry
    left, top, width, height = LOAD_BUTTON_BOX
    return screen_rgb(env, x + left, y + top, width, height)


def lisp_button_pixels(env, geometry):
    _, x, y, _, _ = geometry
    return screen_rgb(env, x + LISP_BUTTON[0] - 50, y + LISP_BUTTON[1] - 10, 100, 20)


def toggle_box_in_panel(env, geometry):
    """Switches box.lsp off and on again with its load button in the LISP library view."""
    click_at(env, geometry, PROPERTIES_TAB)
    for _ in range(100):
        # Painted as chosen once the view is shown.
        lisp_button = lisp_button_pixels(env, geometry)
        if len({lisp_button[i:i + 3] for i in range(0, len(lisp_button), 3)}) >= 3:
            break
    else:
        fail("the first page showed no LISP button")
    click_at(env, geometry, LISP_BUTTON)
    for _ in range(100):
        if lisp_button_pixels(env, geometry) != lisp_button:
            break
    else:
        fail("the LISP button did not open the LISP library view")
    on = load_button_pixels(env, geometry)
    if len({on[i:i + 3] for i in range(0, len(on), 3)}) < 3:
        fail("the LISP library view showed no load button")
    click_at(env, geometry, LOAD_BUTTON)
    for _ in range(100):
        if load_button_pixels(env, geometry) != on:
            break
    else:
        fail("the load button did not change when box.lsp was switched off")
    click_at(env, geometry, LOAD_BUTTON)
    for _ in range(100):
        if load_button_pixels(env, geometry) == on:
            break
    else:
        fail("the load button did not come back when box.lsp was switched on again")


def check_second_start(folder, probe, env):
    settings = os.path.join(env["XDG_DATA_HOME"], "kalvenor")
    with open(os.path.join(settings, "lisp_registry.state"), "w") as state:
        state.write(LISP_STATE)
    with started_program([os.path.join(folder, "kalvenor")], env, folder) as program:
        geometry = find_window(probe, env, TITLE, WAIT_SECONDS * 1000)
        if not geometry:
            fail("no main window titled %r appeared on the second start" % TITLE)
        if find_window(probe, env, PREVIEW_PREFIX, 3000):
            fail("the second start showed the %r box again" % PREVIEW)
        window = geometry[0]
        toggle_box_in_panel(env, geometry)
        xdotool(env, "mousemove", "1919", "1079")
        xdotool(env, "windowfocus", "--sync", window)
        type_line(env, "BOX")
        for _ in range(100):
            if line_shown(env, geometry):
                break
        else:
            fail("BOX drew no line from the canvas centre to the right")
        problem = close_discarding_changes(program, probe, env, window)
        if problem:
            fail(problem)


def main():
    kalvenor, worker, probe, suppressions = sys.argv[1:5]
    # Beside the build's programs: hard links need the same file system.
    with tempfile.TemporaryDirectory(prefix="kalvenor-lisp-xvfb-",
                                     dir=os.path.dirname(os.path.dirname(kalvenor))) as root:
        folder = program_folder(root, os.path.realpath(kalvenor), os.path.realpath(worker))
        env = private_environment(os.path.join(root, "session"), suppressions,
                                  first_run_appload_seen=False)
        with xvfb_display(env):
            check_first_start(folder, probe, env)
            check_second_start(folder, probe, env)
    print("PASS")


if __name__ == "__main__":
    main()
