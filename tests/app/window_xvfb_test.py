#!/usr/bin/env python3
"""The desktop program on a private Xvfb server: one top-level window with the program's name,
1500 x 920, the drawing's background colour over the canvas and the command line at its bottom;
closing it as a window manager does (WM_DELETE_WINDOW) ends the program with exit code 0.
Without a display it exits 1 with one line on stderr. A line drawn by typing "line 0,0 100,0"
and Return on the keyboard (XTEST) empties the command line again; Return and Esc end the
command and the line shows from the canvas centre 100 pixels to the right; its undo and redo
mark the title as unsaved, and closing then asks first: Esc keeps the window, No ends the
program with exit code 0. Two lines typed one above the other: Ctrl+Z takes the second away and
F1 shows the rulers.

Usage: window_xvfb_test.py <kalvenor> <x11_window_probe> <lsan-suppressions>
"""

import contextlib
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb_session import WAIT_SECONDS, private_environment, start_xvfb  # noqa: E402

TITLE = "Kalvenor Vintorela v1.5.50f - Untitled"
# A trailing "*" makes the probe match a prefix: here, the title with the unsaved mark.
UNSAVED_TITLE = TITLE + " *"
CLOSE_QUESTION = "Close Kalvenor"
CANVAS = "212825"
# The canvas fills the window above the 24-pixel command line.
CANVAS_HEIGHT = 920 - 24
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


def line_shown(env, geometry):
    """The typed line from the canvas centre to 100 pixels right of it, and nothing 10 pixels
    left of the centre; the 1.15-pixel line straddles the two rows at the centre."""
    _, x, y, width, _ = geometry
    cx, cy = x + width // 2, y + CANVAS_HEIGHT // 2
    rows = crop(env, cx - 10, cy - 1, 106, 2, "rgb")
    for column in range(15, 106):
        if not any(all(rows[(row * 106 + column) * 3 + c] >= 0x80 for c in range(3))
                   for row in (0, 1)):
            return False
    return pixel(env, cx - 10, cy) == CANVAS


def find_window(probe, env, title, timeout_ms):
    """(id, x, y, width, height) of the mapped window, or None after timeout_ms."""
    found = subprocess.run([probe, "wait", title, str(timeout_ms)], env=env, capture_output=True,
                           timeout=WAIT_SECONDS + 5)
    if found.returncode != 0:
        return None
    window, x, y, width, height, _ = found.stdout.decode().split()
    return window, int(x), int(y), int(width), int(height)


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
    """The left part of the command line (text and caret) as raw pixels."""
    return crop(env, x + 2, y + height - 22, 400, 20, "rgb")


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
        shown = False
        for _ in range(100):
            shown = line_shown(env, geometry)
            if shown:
                break
        if not shown:
            fail("the typed line does not show from the canvas centre")
        _, x, y, width, _ = geometry
        # The canvas's corners are rounded: look 8 pixels in along the diagonal.
        for corner in ((x + 8, y + 8), (x + width - 9, y + 8), (x + 8, y + CANVAS_HEIGHT - 9),
                       (x + width - 9, y + CANVAS_HEIGHT - 9)):
            if pixel(env, *corner) != CANVAS:
                fail("canvas corner %r is #%s, not #%s" % (corner, pixel(env, *corner), CANVAS))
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


def key_names(text):
    return ["comma" if c == "," else c for c in text]


def rows_show_line(env, geometry, top, left, right):
    """Whether every column from left to right (window pixels) differs from the canvas colour in
    row top or the row below it; a 1-pixel line straddles the two."""
    _, x, y, _, _ = geometry
    width = right - left + 1
    rows = crop(env, x + left, y + top, width, 2, "rgb")
    canvas = bytes.fromhex(CANVAS)
    return all(any(rows[(row * width + column) * 3:(row * width + column) * 3 + 3] != canvas
                   for row in (0, 1))
               for column in range(width))


def rows_are_canvas(env, geometry, top, left, right):
    _, x, y, _, _ = geometry
    width = right - left + 1
    rows = crop(env, x + left, y + top, width, 2, "rgb")
    return rows == bytes.fromhex(CANVAS) * (width * 2)


def eventually(check):
    """The frame follows the input: look a bounded number of times."""
    for _ in range(100):
        if check():
            return True
    return False


def check_undo_and_rulers(kalvenor, probe, env):
    """Two lines typed on the command line, Ctrl+Z takes the second away, F1 shows the rulers."""
    with running(kalvenor, env) as program:
        geometry = find_window(probe, env, TITLE, WAIT_SECONDS * 1000)
        if not geometry:
            fail("no window appeared for the keys")
        window = geometry[0]
        for start, end in (("0,0", "100,0"), ("0,100", "100,100")):
            keys(env, window, "l", "i", "n", "e", "space", *key_names(start), "space",
                 *key_names(end), "Return", "Return")
        if not eventually(lambda: rows_show_line(env, geometry, 446, 640, 725)):
            fail("the first typed line does not show on rows 446-447")
        if not eventually(lambda: rows_show_line(env, geometry, 346, 640, 725)):
            fail("the second typed line does not show on rows 346-347")
        keys(env, window, "ctrl+z")
        if not eventually(lambda: rows_are_canvas(env, geometry, 346, 640, 725)):
            fail("Ctrl+Z left the second line on rows 346-347")
        if not rows_show_line(env, geometry, 446, 640, 725):
            fail("Ctrl+Z took the first line away too")
        keys(env, window, "F1")
        _, x, y, _, _ = geometry
        if not eventually(lambda: pixel(env, x + 300, y + 105) != CANVAS):
            fail("F1 shows no ruler at (300, 105)")
        if program.poll() is not None:
            fail("the program ended during the keys: %d" % program.returncode)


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
        centre = ""
        for _ in range(100):
            centre = pixel(env, x + width // 2, y + height // 2)
            if centre == CANVAS:
                break
        if centre != CANVAS:
            fail("centre pixel is #%s, not #%s" % (centre, CANVAS))
        bottom = pixel(env, x + width // 2, y + height - 6)
        if bottom == CANVAS:
            fail("no command line at the bottom of the window")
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
        server, display = start_xvfb(env)
        try:
            env["DISPLAY"] = display
            check_window(kalvenor, probe, env)
            check_typing(kalvenor, probe, env)
            check_undo_and_rulers(kalvenor, probe, env)
        finally:
            server.kill()
            server.wait()
    print("ok")


if __name__ == "__main__":
    main()
