"""What the desktop program's window tests share: the window's title and layout at 1500 x 920,
screenshots read pixel by pixel, keys and mouse steps through XTEST, and the program started
and ended on the private display."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb_session import (  # noqa: E402,F401
    WAIT_SECONDS, find_window, private_environment, started_program)

TITLE = "Kalvenor Vintorela v1.5.50f - Untitled"
CLOSE_QUESTION = "Close Kalvenor"
CANVAS = "212825"
# The command line's field at 1500 x 920, and the canvas centre, where the view centre shows.
COMMAND_FIELD = (130, 844, 1470, 872)
CENTRE = (633, 447)
# The canvas (left, top, right, bottom).
CANVAS_RECT = (67, 90, 1199, 804)
# The command line's input colour in the LIGHT and DARK themes, and a point of its field right
# of any text.
LIGHT_INPUT = "F7F5EF"
DARK_INPUT = "3D3D3D"
COMMAND_FIELD_BLANK = (1400, 858)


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


def wait_for(condition):
    """Asks again a bounded number of times: a frame follows what caused it."""
    for _ in range(100):
        if condition():
            return True
    return False


def keys(env, window, *names):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, check=True,
                   timeout=WAIT_SECONDS)
    for name in names:
        subprocess.run(["xdotool", "key", "--delay", "20", name], env=env, check=True,
                       timeout=WAIT_SECONDS)


def mouse(env, *steps):
    """xdotool mouse steps, each a list of arguments ("mousemove", x, y), ("click", 1), ..."""
    for step in steps:
        arguments = [str(part) for part in step]
        if arguments[0] == "mousemove":
            arguments.insert(1, "--sync")
        subprocess.run(["xdotool"] + arguments, env=env, check=True, timeout=WAIT_SECONDS)


def typed(text):
    """xdotool key names of the characters of a command line."""
    names = {" ": "space", ",": "comma", "-": "minus", ".": "period"}
    return [names.get(c, c) for c in text]


def drag(env, start, end, modifier=None):
    """A left-button drag through a point halfway, with the modifier key held when given."""
    middle = ((start[0] + end[0]) // 2, (start[1] + end[1]) // 2)
    steps = [("mousemove",) + start, ("mousedown", 1), ("mousemove",) + middle,
             ("mousemove",) + end, ("mouseup", 1)]
    if modifier:
        steps = [("keydown", modifier)] + steps + [("keyup", modifier)]
    mouse(env, *steps)


def running(kalvenor, env):
    """The program started on the display; killed if a check leaves it running."""
    return started_program([kalvenor], env, None)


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


def eventually(check):
    """The frame follows the input: look again a bounded number of times."""
    for _ in range(100):
        if check():
            return True
    return False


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


def wait_for_title(probe, env, title):
    # A title change is no structure change the probe wakes for: ask again, a bounded number
    # of times.
    for _ in range(WAIT_SECONDS * 10):
        if find_window(probe, env, title, 100):
            return True
    return False

def steady_caret_environment(root, suppressions):
    """The private environment with a steady caret, so that two pictures of the same command
    line are equal."""
    env = private_environment(root, suppressions)
    settings = os.path.join(env["XDG_CONFIG_HOME"], "gtk-3.0")
    os.makedirs(settings)
    with open(os.path.join(settings, "settings.ini"), "w") as ini:
        ini.write("[Settings]\ngtk-cursor-blink = false\n")
    return env
