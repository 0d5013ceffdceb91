#!/usr/bin/python3
"""A stand-in for kalvenor_cli that misbehaves as its drawing asks, for the corpus runner's test.

It speaks the console program's protocol (banner, "Command: " prompts, one answer per line). A
drawing of the test corpus is a DXF whose leading comment (group 999) names the behaviour:
"ok" imports its LINE and CIRCLE with one warning, "refuse" refuses, "crash" dies of SIGSEGV,
"hang" never answers, "grow" holds ~300 MiB and never answers, "sanitizer" imports and reports a
sanitizer error on standard error, "orphan" imports and leaves a child running after QUIT,
"extra" saves a DXF with one line more than LOAD counts, "warned" imports with two warnings,
"dropkind" leaves the CIRCLE out of the import, "loseonsave" leaves it out of the DXF saved after
a re-import of its own DXF, "kvbindrift" leaves it out of what LOAD of its own native file
holds, "dwgdrift" out of what IMPORTDWG of its own DWG holds, "nodwg" refuses EXPORTDWG. Any
other DXF (one it saved itself) is re-imported with the behaviour it had; its own "DWG" files
are the bytes of its native files.
"""

import os
import signal
import subprocess
import sys
import time

import ezdxf

behaviour = None
reimported = False
loaded = False  # from its own native file or "DWG"


def answer(text):
    sys.stdout.write(text + "\nCommand: ")
    sys.stdout.flush()


def holds_circle():
    if behaviour == "dropkind":
        return False
    if behaviour == "loseonsave" and reimported:
        return False
    return not (behaviour in ("kvbindrift", "dwgdrift") and loaded)


def entity_count():
    return 1 + holds_circle()


def save_dxf(path):
    doc = ezdxf.new("R2010")
    for offset in range(2 if behaviour == "extra" else 1):
        doc.modelspace().add_line((0, offset), (1, offset))
    if holds_circle():
        doc.modelspace().add_circle((0, 0), 1)
    doc.saveas(path)


def save_kvbin(path):
    with open(path, "wb") as native:
        native.write(b"KVBIN" + bytes([entity_count()]))


def import_drawing(path):
    global behaviour, reimported, loaded
    loaded = False
    with open(path, encoding="utf-8") as drawing:
        head = drawing.read(200).split()
    if head[:1] != ["999"]:
        reimported = True
        return answer(f"Imported {path} (fake)")
    behaviour = head[1]
    if behaviour == "refuse":
        return answer(f"Error: {path} is not a drawing")
    if behaviour == "crash":
        os.kill(os.getpid(), signal.SIGSEGV)
    if behaviour in ("hang", "grow"):
        held = b"\x01" * (300 << 20) if behaviour == "grow" else b""  # written, so resident
        while held is not None:
            time.sleep(1)
    if behaviour == "orphan":
        subprocess.Popen(["sleep", "30"])
    if behaviour == "sanitizer":
        sys.stderr.write("==7==ERROR: AddressSanitizer: heap-use-after-free\n")
        sys.stderr.flush()
    warnings = 2 if behaviour == "warned" else 1
    answer(f"Imported {path} (fake)" + "\nWarning: nothing to worry about" * warnings)


def main():
    global loaded
    sys.stdout.write("Fake CLI\nCommand: ")
    sys.stdout.flush()
    for line in sys.stdin:
        line = line.rstrip("\n")
        if line == "QUIT":
            return
        if line.startswith("IMPORTDXF "):
            import_drawing(line.split(" ", 1)[1].strip('"'))
        elif line.startswith("SAVE ") and line.endswith(".dxf"):
            save_dxf(line[5:])
            answer("Saved.")
        elif line.startswith("SAVE ") and line.endswith(".kvbin"):
            save_kvbin(line[5:])
            answer("Saved.")
        elif line.startswith("LOAD "):
            loaded = behaviour != "dwgdrift"
            answer(f"Loaded {entity_count()} model-space entities.")
        elif line.startswith("EXPORTDWG ") and behaviour == "nodwg":
            answer("Error: the drawing holds an OLE object")
        elif line.startswith("EXPORTDWG "):
            path = line.split(" ", 1)[1].strip('"')
            save_kvbin(path)
            answer(f"DWG exported: {path}")
        elif line.startswith("IMPORTDWG "):
            loaded = behaviour == "dwgdrift"
            answer(f"Imported {line.split(' ', 1)[1]} (fake)")
        else:
            answer("Error: unknown command " + line)


main()
