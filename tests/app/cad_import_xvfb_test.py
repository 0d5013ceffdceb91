#!/usr/bin/env python3
"""The desktop program imports the DXF named on its command line, on a private Xvfb server with a
fresh HOME: `kalvenor d.dxf` (a red 1000 x 500 rectangle written by ezdxf here) names the new tab
in its title within a bounded wait, writes the validation report beside the drawing and shows
red lines inside the canvas once a wheel step has taken the fitted-bounds frame away; a second `kalvenor d.dxf` while the first holds the drawing shows
the "Kalvenor | File already open" box, and `kalvenor missing.dxf` the "Kalvenor CAD import"
box. The import turned the snaps of the first, empty drawing off, so closing asks about it.
`kalvenor cut.dxf`, the same drawing without its EOF, opens too, and the finished import card
shows its truncation warning in an amber-framed box above the card, which a whole file's card
does not have. Skips (exit 77 with a note) when no Python with ezdxf is installed.

Usage: cad_import_xvfb_test.py <kalvenor> <x11_window_probe> <lsan-suppressions>
"""

import contextlib
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb_session import (  # noqa: E402
    SKIPPED, WAIT_SECONDS, close_discarding_changes, find_window, private_environment,
    red_canvas_pixels, window_rgb, xvfb_display)

HERE = os.path.dirname(os.path.abspath(__file__))
TITLE = "Kalvenor Vintorela v1.5.50f - d.dxf"
# The canvas at 1500 x 920 (left, top, right, bottom) and its centre.
CANVAS_RECT = (67, 90, 1199, 804)
CENTRE = (633, 447)
# The finished import card's warning box, just above the card in the canvas corner.
WARNING_BOX = (897, 652, 1183, 698)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def write_rectangle(folder):
    """d.dxf in folder through ezdxf; False when no Python with ezdxf is installed."""
    result = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "ezdxf_drawing.py"),
                             "rectangle", os.path.join(folder, "d.dxf")],
                            capture_output=True, timeout=WAIT_SECONDS)
    if result.returncode == 3:
        return False
    if result.returncode != 0:
        fail("ezdxf could not write d.dxf: " + result.stderr.decode())
    return True


def red_pixels(env, geometry):
    return red_canvas_pixels(env, geometry, CANVAS_RECT)


@contextlib.contextmanager
def running(kalvenor, env, folder, *arguments):
    """The program started in folder with the arguments; killed if a check leaves it running."""
    program = subprocess.Popen([kalvenor, *arguments], env=env, cwd=folder,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        yield program
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


def amber_pixels(env, geometry):
    """Pixels of the warning box's place in the window that show its amber frame and mark."""
    window, width = geometry[0], geometry[3]
    rgb = window_rgb(env, window)
    left, top, right, bottom = WARNING_BOX
    count = 0
    for y in range(top, bottom):
        for x in range(left, right):
            i = 3 * (y * width + x)
            if rgb[i] > 180 and 100 < rgb[i + 1] < 170 and rgb[i + 2] < 80:
                count += 1
    return count


def check_import(kalvenor, probe, env, folder):
    with running(kalvenor, env, folder, "d.dxf") as first:
        geometry = find_window(probe, env, TITLE, WAIT_SECONDS * 1000)
        if not geometry:
            fail("no window titled %r appeared: %s" % (TITLE, first.stderr.read1().decode()))
        if not os.path.isfile(os.path.join(folder, "d.dxf.kalvenor.validation.json")):
            fail("no validation report beside d.dxf")
        # The frame of the fitted bounds lies over the rectangle, in red dashes of its own, until
        # the view moves.
        window, x, y = geometry[0], geometry[1], geometry[2]
        subprocess.run(["xdotool", "mousemove", str(x + CENTRE[0]), str(y + CENTRE[1]),
                        "click", "5"], env=env, check=True, timeout=WAIT_SECONDS)
        # A frame follows the wheel; look again a bounded number of times.
        for _ in range(100):
            if red_pixels(env, geometry) > 400:
                break
        else:
            fail("the canvas shows %d red pixels, not the rectangle" % red_pixels(env, geometry))
        if amber_pixels(env, geometry) != 0:
            fail("the card of a whole file shows a warning box")

        with running(kalvenor, env, folder, "d.dxf"):
            if not find_window(probe, env, "Kalvenor | File already open", WAIT_SECONDS * 1000):
                fail("a second kalvenor d.dxf shows no \"Kalvenor | File already open\" box")

        subprocess.run([probe, "close", window], env=env, check=True, timeout=WAIT_SECONDS)
        question = find_window(probe, env, "Close Kalvenor", WAIT_SECONDS * 1000)
        if not question:
            fail("closing asked nothing about the first drawing, whose snaps the import changed")
        subprocess.run(["xdotool", "windowfocus", "--sync", question[0]], env=env, check=True,
                       timeout=WAIT_SECONDS)
        subprocess.run(["xdotool", "key", "alt+n"], env=env, check=True, timeout=WAIT_SECONDS)
        code = first.wait(timeout=WAIT_SECONDS)
        stderr = first.stderr.read().decode()
        if code != 0:
            fail("exit code after closing is %d\n%s" % (code, stderr))
        if "LeakSanitizer" in stderr or "ERROR" in stderr:
            fail("the program reported errors:\n" + stderr)
        if "[Kalvenor ImportPerf] bridge_ms=0.00" not in stderr:
            fail("no import timing line on stderr:\n" + stderr)


def check_truncated(kalvenor, probe, env, folder):
    with open(os.path.join(folder, "d.dxf"), "rb") as whole:
        text = whole.read()
    end = text.rfind(b"EOF")
    if end < 0:
        fail("d.dxf has no EOF to cut")
    # Whole lines only: the file stops after the line that ends its last section.
    with open(os.path.join(folder, "cut.dxf"), "wb") as cut:
        cut.write(text[:text.rfind(b"\n", 0, text.rfind(b"0", 0, end)) + 1])
    with running(kalvenor, env, folder, "cut.dxf") as program:
        title = TITLE.replace("d.dxf", "cut.dxf")
        geometry = find_window(probe, env, title, WAIT_SECONDS * 1000)
        if not geometry:
            fail("no window titled %r appeared: %s" % (title, program.stderr.read1().decode()))
        # The card comes with the frame after the import; look again a bounded number of times.
        for _ in range(100):
            if amber_pixels(env, geometry) > 100:
                break
        else:
            fail("the finished card shows no warning box (%d amber pixels)"
                 % amber_pixels(env, geometry))
        problem = close_discarding_changes(program, probe, env, geometry[0])
        if problem:
            fail(problem)


def check_missing(kalvenor, probe, env, folder):
    with running(kalvenor, env, folder, "missing.dxf"):
        if not find_window(probe, env, "Kalvenor CAD import", WAIT_SECONDS * 1000):
            fail("kalvenor missing.dxf shows no \"Kalvenor CAD import\" box")


def main():
    kalvenor, probe, suppressions = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="kalvenor-cad-xvfb-") as root:
        folder = os.path.join(root, "drawings")
        os.makedirs(folder)
        if not write_rectangle(folder):
            print("skipped: no Python with ezdxf")
            sys.exit(SKIPPED)
        env = private_environment(os.path.join(root, "session"), suppressions)
        with xvfb_display(env):
            check_import(kalvenor, probe, env, folder)
            check_truncated(kalvenor, probe, env, folder)
            check_missing(kalvenor, probe, env, folder)
    print("ok")


if __name__ == "__main__":
    main()
