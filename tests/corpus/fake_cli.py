#!/usr/bin/python3
"""A stand-in for kalvenor_cli that misbehaves as its drawing asks, for the corpus runner's test.

It speaks the console program's protocol (banner, "Command: " prompts, one answer per line).
IMPORTDXF reads the drawing, whose first word picks the behaviour: "ok" imports one line,
"refuse" refuses, "crash" dies of SIGSEGV, "hang" never answers, "grow" holds ~300 MiB and never
answers, "sanitizer" imports and reports a sanitizer error on standard error, "orphan" imports and
leaves a child running after QUIT, "extra" saves a DXF with one line more than LOAD counts.
"""

import os
import signal
import subprocess
import sys
import time

import ezdxf

behaviour = None


def answer(text):
    sys.stdout.write(text + "\nCommand: ")
    sys.stdout.flush()


def save_dxf(path):
    doc = ezdxf.new("R2010")
    for offset in range(2 if behaviour == "extra" else 1):
        doc.modelspace().add_line((0, offset), (1, offset))
    doc.saveas(path)


def main():
    global behaviour
    sys.stdout.write("Fake CLI\nCommand: ")
    sys.stdout.flush()
    for line in sys.stdin:
        line = line.rstrip("\n")
        if line == "QUIT":
            return
        if line.startswith("IMPORTDXF "):
            path = line.split(" ", 1)[1].strip('"')
            with open(path, encoding="utf-8") as drawing:
                behaviour = drawing.read().split()[0]
            if behaviour == "refuse":
                answer(f"Error: {path} is not a drawing")
            elif behaviour == "crash":
                os.kill(os.getpid(), signal.SIGSEGV)
            elif behaviour in ("hang", "grow"):
                held = b"\x01" * (300 << 20) if behaviour == "grow" else b""  # written, so resident
                while held is not None:
                    time.sleep(1)
            else:
                if behaviour == "orphan":
                    subprocess.Popen(["sleep", "30"])
                if behaviour == "sanitizer":
                    sys.stderr.write("==7==ERROR: AddressSanitizer: heap-use-after-free\n")
                    sys.stderr.flush()
                answer(f"Imported {path} (fake)\nWarning: nothing to worry about")
        elif line == "SAVE out.dxf":
            save_dxf(line[5:])
            answer("Saved.")
        elif line == "SAVE out.kvbin":
            answer("Saved.")
        elif line == "LOAD out.kvbin":
            answer("Loaded 1 model-space entities.")
        else:
            answer("Error: unknown command " + line)


main()
