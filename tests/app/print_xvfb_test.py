#!/usr/bin/env python3
"""Printing from the desktop program on a private Xvfb server with a fresh HOME, to the file-backed
KalvenorPDF queue of the suite's private scheduler (print_queue_probe): a rectangle and a circle
typed on layer 0 (white on the canvas), then PLOT, Down for A4, Return to PLACE BOX, two clicks
on the canvas around them for the print window, the scale 1:1 typed, and Return to PRINT. The job ends completed and
its page, rendered by pdftoppm, shows the rectangle's sides in dark pixels: white by layer
prints black on the paper.

Usage: print_xvfb_test.py <kalvenor> <x11_window_probe> <print_queue_probe> <KalvenorPDF.ppd>
       <lsan-suppressions>
Exits 77 (skipped) where the scheduler cannot run its filters.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from xvfb_session import (  # noqa: E402
    SKIPPED, WAIT_SECONDS, find_window, private_environment, xvfb_display)
import print_wizard_xvfb_test as wizard  # noqa: E402
import window_screen as window  # noqa: E402

# The canvas centre of the 1500 x 920 window shows the drawing's origin, a unit a pixel; the
# print window's corners are clicked at these window points, (-333, 147) and (67, -153).
FIRST_CORNER = (300, 300)
SECOND_CORNER = (700, 600)
# Near that window's centre, (-133, -3): a 200 x 150 rectangle from (-230, -75), a circle in it.
DRAWING = ("rectangle", "-230,-75", "200", "150", "circle", "-130,0", "40")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def started_queue(probe, ppd, env):
    """The queue probe, once it named its scheduler's socket and the job's output file."""
    queue = subprocess.Popen([probe, ppd], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    first = queue.stdout.readline().split(" ", 1)
    if first[0] == "skip":
        queue.wait(timeout=WAIT_SECONDS)
        print("SKIP: " + first[1].strip())
        sys.exit(SKIPPED)
    second = queue.stdout.readline().split(" ", 1)
    if first[0] != "server" or second[0] != "output":
        queue.kill()
        fail("the queue probe did not start:\n" + queue.communicate()[1])
    return queue, first[1].strip(), second[1].strip()


def ended_jobs(queue):
    queue.stdin.write("jobs\n")
    queue.stdin.flush()
    return queue.stdout.readline().strip()


def page_grey(pdf, folder):
    """The printed page in grey at 72 dpi: (width, height, samples)."""
    stem = os.path.join(folder, "page")
    subprocess.run(["pdftoppm", "-r", "72", "-gray", "-singlefile", pdf, stem], check=True,
                   timeout=WAIT_SECONDS, capture_output=True)
    with open(stem + ".pgm", "rb") as image:
        data = image.read()
    # "P5", width, height and 255, each after white space, then one white-space byte and the
    # samples, which may themselves start with white-space values.
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    magic, width, height, maximum = fields
    if magic != b"P5" or maximum != b"255":
        fail("pdftoppm wrote no 8-bit grey picture")
    width, height = int(width), int(height)
    samples = data[at + 1:]
    if len(samples) != width * height:
        fail("the grey picture holds %d samples, not %d" % (len(samples), width * height))
    return width, height, samples


def runs(indices):
    """Consecutive indices grouped: [3, 4, 9] gives [[3, 4], [9]]."""
    grouped = []
    for index in indices:
        if grouped and grouped[-1][-1] == index - 1:
            grouped[-1].append(index)
        else:
            grouped.append([index])
    return grouped


def inked_rows_and_columns(width, height, samples):
    """The runs of rows and of columns of which at least a fifth of the pixels carry ink: the
    sides of a rectangle, whatever the page's rotation, and not the circle inside it. A thin
    line at 72 dpi is shared by two rows of grey, so ink is anything darker than 192."""
    inked = [sample < 192 for sample in samples]
    rows = [y for y in range(height) if sum(inked[y * width:(y + 1) * width]) * 5 >= width]
    columns = [x for x in range(width) if sum(inked[x::width]) * 5 >= height]
    return runs(rows), runs(columns)


def print_drawing(kalvenor, probe, env):
    with window.running(kalvenor, env) as program:
        main = find_window(probe, env, window.TITLE, WAIT_SECONDS * 1000)
        if not main:
            fail("no main window appeared")
        main_id, main_x, main_y, _, _ = main
        for line in DRAWING:
            window.keys(env, main_id, *window.typed(line), "Return")

        placement, _, _, _, _ = wizard.open_wizard_by_typing(probe, env, main_id)
        window.keys(env, placement, "Down", "Return")  # A3 to A4, PLACE BOX
        if not wizard.gone(probe, env, wizard.WIZARD):
            fail("PLACE BOX (Return) left the wizard open")
        wizard.click(env, main_x + FIRST_CORNER[0], main_y + FIRST_CORNER[1])
        wizard.click(env, main_x + SECOND_CORNER[0], main_y + SECOND_CORNER[1])
        output = find_window(probe, env, wizard.WIZARD, WAIT_SECONDS * 1000)
        if not output:
            fail("the second corner opened no second wizard step")
        ident, x, y, _, _ = output
        # At 1:1 the 200 x 150 rectangle takes 200 x 150 mm of the sheet.
        wizard.click(env, x + wizard.SCALE_ROW[0], y + wizard.SCALE_ROW[1])
        window.keys(env, ident, "1", "colon", "1", "Return")
        window.keys(env, ident, "Return")  # PRINT
        if not wizard.gone(probe, env, wizard.WIZARD):
            fail("PRINT (Return) left the wizard open")
        if program.poll() is not None:
            fail("the program ended while printing")
        window.close_program(probe, env, main_id, program, "printing")


def main():
    kalvenor, probe, queue_probe, ppd, suppressions = sys.argv[1:6]
    with tempfile.TemporaryDirectory(prefix="kalvenor-print-xvfb-") as root:
        env = private_environment(os.path.join(root, "session"), suppressions)
        queue, server, output = started_queue(queue_probe, ppd, env)
        try:
            env["CUPS_SERVER"] = server
            with xvfb_display(env):
                print_drawing(kalvenor, probe, env)
            jobs = ended_jobs(queue)
            if jobs != "ended 1 completed 1":
                fail("the queue's jobs: %r, not one completed" % jobs)
            if not os.path.exists(output):
                fail("the job wrote no PDF")
            width, height, samples = page_grey(output, root)
            rows, columns = inked_rows_and_columns(width, height, samples)
            # Two sides each way, 200 mm (567 pixels) and 150 mm (425 pixels) apart.
            spans = sorted(abs(sides[1][0] - sides[0][0]) for sides in (rows, columns)
                           if len(sides) == 2)
            if len(spans) != 2 or abs(spans[0] - 425) > 3 or abs(spans[1] - 567) > 3:
                fail("the page shows no rectangle: inked rows %r, columns %r" % (rows, columns))
        finally:
            queue.stdin.close()
            queue.wait(timeout=WAIT_SECONDS)
    print("ok")


if __name__ == "__main__":
    main()
