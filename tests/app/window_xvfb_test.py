#!/usr/bin/env python3
"""The desktop program on a private Xvfb server: one top-level window with the program's name,
1500 x 920, the blank canvas colour at its centre and the command line at its bottom; closing it
as a window manager does (WM_DELETE_WINDOW) ends the program with exit code 0. Without a display
it exits 1 with one line on stderr.

Usage: window_xvfb_test.py <kalvenor> <x11_window_probe> <lsan-suppressions>
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb_session import WAIT_SECONDS, private_environment, start_xvfb  # noqa: E402

TITLE = "Kalvenor Vintorela v1.5.50f - Untitled"
CANVAS = "F6F3EB"
NO_DISPLAY_LINE = "Kalvenor startup error: Kalvenor could not create its main window.\n"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def pixel(env, x, y):
    screenshot = subprocess.run(["xwd", "-root", "-silent"], env=env, capture_output=True,
                                timeout=WAIT_SECONDS, check=True).stdout
    text = subprocess.run(["convert", "xwd:-", "-crop", "1x1+%d+%d" % (x, y), "txt:-"],
                          input=screenshot, capture_output=True, timeout=WAIT_SECONDS,
                          check=True).stdout.decode()
    # "0,0: (246,243,235)  #F6F3EB  srgb(...)"
    return text.split("#")[-1].split()[0][:6].upper()


def check_without_display(kalvenor, env):
    result = subprocess.run([kalvenor], env=env, capture_output=True, timeout=WAIT_SECONDS)
    if result.returncode != 1:
        fail("without a display the exit code is %d, not 1" % result.returncode)
    if result.stderr.decode() != NO_DISPLAY_LINE:
        fail("without a display stderr is %r" % result.stderr.decode())


def check_window(kalvenor, probe, env):
    program = subprocess.Popen([kalvenor], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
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
        code = program.wait(timeout=WAIT_SECONDS)
        stderr = program.stderr.read().decode()
        if code != 0:
            fail("exit code after closing is %d\n%s" % (code, stderr))
        if "LeakSanitizer" in stderr or "ERROR" in stderr:
            fail("the program reported errors:\n" + stderr)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


def main():
    kalvenor, probe, suppressions = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="kalvenor-xvfb-") as root:
        env = private_environment(root, suppressions)
        check_without_display(kalvenor, env)
        server, display = start_xvfb(env)
        try:
            env["DISPLAY"] = display
            check_window(kalvenor, probe, env)
        finally:
            server.kill()
            server.wait()
    print("ok")


if __name__ == "__main__":
    main()
