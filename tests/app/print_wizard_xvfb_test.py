#!/usr/bin/env python3
"""The print wizard on a private Xvfb server (1920 x 1080), used as a person uses it (XTEST):
1. the probe's wizard in output mode is an 850 x 650 "Kalvenor Print" window of class
   "KalvenorNativePrintFlapWindow", transient for its owner: the LIGHT background, the sheet in
   the preview and the three findings' magenta markup;
2. a click on SCALE, "1:250" typed, Return and a click on SAVE PDF ask the preflight question;
   "n" answers No and keeps the wizard; Esc ends it with result 0 and the setup unchanged;
3. run again, Return prints: result 3 on the only queue, KalvenorPDF;
4. in the program, typed PLOT opens "Kalvenor Print" in placement mode, Esc closes it; PLOT again,
   Return places, two clicks on the canvas pick the print window and the second step opens;
   Esc closes it and the program carries on.

Usage: print_wizard_xvfb_test.py <kalvenor> <x11_window_probe> <print_wizard_probe>
       <KalvenorPDF.ppd> <lsan-suppressions> [output.png placement.png]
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

WIZARD = "Kalvenor Print"
QUESTION = "Kalvenor  |  Plot Preflight"
SIZE = (850, 650)
BACKGROUND = ((10, 10), "F6F3EB")
# A point of the A3 sheet left of its printable area, in the preview.
SHEET = ((430, 300), "FCFBF7")
PREVIEW = (426, 166, 792, 438)
SCALE_ROW = (200, 222)
SAVE_PDF = (657, 606)
UNCHANGED = "result=0 paper=3 orientation=1 fixed=0 denominator=100 margin=10 unit=1 printer="
PRINTED = "result=3 paper=3 orientation=1 fixed=0 denominator=100 margin=10 unit=1 " \
          "printer=KalvenorPDF"
# The canvas of the program at 1500 x 920, where the print window's corners are clicked.
FIRST_CORNER = (300, 300)
SECOND_CORNER = (700, 600)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def magenta_pixels(env, ident):
    rgb = window_rgb(env, ident)
    left, top, right, bottom = PREVIEW
    count = 0
    for y in range(top, bottom):
        row = y * SIZE[0] * 3
        for x in range(left, right):
            r, g, b = rgb[row + 3 * x], rgb[row + 3 * x + 1], rgb[row + 3 * x + 2]
            count += r >= 0xF0 and g <= 0x20 and b >= 0xF0
    return count


def gone(probe, env, title):
    for _ in range(WAIT_SECONDS * 10):
        if not find_window(probe, env, title, 100):
            return True
    return False


def click(env, x, y):
    window.mouse(env, ("mousemove", x, y), ("click", 1))


def wizard_of_probe(wizard_probe, ppd, probe, env):
    """The probe started with its wizard shown and painted: (process, window geometry)."""
    process = subprocess.Popen([wizard_probe, ppd], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    found = find_window(probe, env, WIZARD, WAIT_SECONDS * 1000)
    if not found:
        process.kill()
        fail("the probe showed no %r window:\n%s" % (WIZARD, process.communicate()[1].decode()))
    if not window_painted(probe, env, found[0], BACKGROUND, SHEET):
        process.kill()
        fail("the wizard never painted its background and sheet")
    return process, found


def result_of(process):
    out, err = process.communicate(timeout=WAIT_SECONDS)
    if process.returncode != 0 or "ERROR" in err.decode():
        fail("the probe ended with %d:\n%s" % (process.returncode, err.decode()))
    return out.decode().strip()


def check_probe(wizard_probe, ppd, probe, env, screenshot):
    process, (ident, x, y, width, height) = wizard_of_probe(wizard_probe, ppd, probe, env)
    try:
        if (width, height) != SIZE:
            fail("the wizard is %dx%d, not %dx%d" % (width, height, *SIZE))
        props = subprocess.run(["xprop", "-id", ident, "WM_CLASS", "WM_TRANSIENT_FOR"], env=env,
                               capture_output=True, timeout=WAIT_SECONDS).stdout.decode()
        if '"KalvenorNativePrintFlapWindow"' not in props or "window id #" not in props:
            fail("the wizard's class or owner is wrong:\n" + props)
        markup = magenta_pixels(env, ident)
        if markup < 100:
            fail("the preview shows %d magenta markup pixels" % markup)
        if screenshot:
            save_window_png(env, ident, screenshot)

        click(env, x + SCALE_ROW[0], y + SCALE_ROW[1])
        window.keys(env, ident, "1", "colon", "2", "5", "0", "Return")
        click(env, x + SAVE_PDF[0], y + SAVE_PDF[1])
        question = find_window(probe, env, QUESTION, WAIT_SECONDS * 1000)
        if not question:
            fail("SAVE PDF with three findings asked no %r question" % QUESTION)
        window.keys(env, question[0], "n")
        if not gone(probe, env, QUESTION):
            fail("\"n\" did not answer the preflight question")
        if not find_window(probe, env, WIZARD, 100):
            fail("answering No closed the wizard")
        window.keys(env, ident, "Escape")
        result = result_of(process)
        if result != UNCHANGED:
            fail("after Esc the probe says %r, not %r" % (result, UNCHANGED))
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()

    process, (ident, _, _, _, _) = wizard_of_probe(wizard_probe, ppd, probe, env)
    try:
        window.keys(env, ident, "Return")
        result = result_of(process)
        if result != PRINTED:
            fail("Return with KalvenorPDF listed gives %r, not %r" % (result, PRINTED))
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def open_wizard_by_typing(probe, env, main_id):
    window.keys(env, main_id, *window.typed("plot"), "Return")
    found = find_window(probe, env, WIZARD, WAIT_SECONDS * 1000)
    if not found:
        fail("typed PLOT opened no %r window" % WIZARD)
    if not window_painted(probe, env, found[0], BACKGROUND, SHEET):
        fail("the placement wizard never painted")
    return found


def check_program(kalvenor, probe, env, screenshot):
    with window.running(kalvenor, env) as program:
        main = find_window(probe, env, window.TITLE, WAIT_SECONDS * 1000)
        if not main:
            fail("no main window appeared")
        main_id, main_x, main_y, _, _ = main

        ident, _, _, _, _ = open_wizard_by_typing(probe, env, main_id)
        if screenshot:
            save_window_png(env, ident, screenshot)
        window.keys(env, ident, "Escape")
        if not gone(probe, env, WIZARD):
            fail("Esc left the placement wizard open")

        ident, _, _, _, _ = open_wizard_by_typing(probe, env, main_id)
        window.keys(env, ident, "Return")
        if not gone(probe, env, WIZARD):
            fail("PLACE BOX (Return) left the wizard open")
        click(env, main_x + FIRST_CORNER[0], main_y + FIRST_CORNER[1])
        click(env, main_x + SECOND_CORNER[0], main_y + SECOND_CORNER[1])
        second = find_window(probe, env, WIZARD, WAIT_SECONDS * 1000)
        if not second:
            fail("the second corner opened no second wizard step")
        window.keys(env, second[0], "Escape")
        if not gone(probe, env, WIZARD):
            fail("Esc left the output wizard open")
        if program.poll() is not None:
            fail("the program ended during the plot flow")
        window.close_program(probe, env, main_id, program, "the plot flow")


def main():
    kalvenor, probe, wizard_probe, ppd, suppressions = sys.argv[1:6]
    screenshots = sys.argv[6:8] if len(sys.argv) > 7 else [None, None]
    with tempfile.TemporaryDirectory(prefix="kalvenor-print-wizard-xvfb-") as root:
        env = private_environment(root, suppressions)
        # The program never reaches the machine's spooler.
        env["CUPS_SERVER"] = os.path.join(root, "no-cupsd.sock")
        with xvfb_display(env):
            check_probe(wizard_probe, ppd, probe, env, screenshots[0])
            check_program(kalvenor, probe, env, screenshots[1])
    print("ok")


if __name__ == "__main__":
    main()
