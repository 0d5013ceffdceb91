"""The console benchmark's drawing and its ezdxf peer, under Debian's interpreter (python3-ezdxf).

    /usr/bin/python3 ezdxf_console_peer.py write FILE.dxf RESULT     writes the 40 MB drawing
    /usr/bin/python3 ezdxf_console_peer.py readfile FILE.dxf RESULT  times ezdxf.readfile
    /usr/bin/python3 ezdxf_console_peer.py saveas FILE.dxf RESULT    reads untimed, times saveas

The drawing holds 300,000 model-space entities on three layers: two lines, a closed
five-point LWPOLYLINE, a circle and a TEXT in every five. Each mode writes "items N" (the
model-space entities), "seconds S" (the timed step) and "peak_bytes B" (the peak resident memory)
to RESULT and prints its figures.
"""
import os
import resource
import sys
import time

import ezdxf

ENTITIES = 300_000


def write(path):
    doc = ezdxf.new("R2010", units=4)  # millimetres
    for name, color in (("Walls", 1), ("Doors", 3), ("Notes", 5)):
        doc.layers.add(name, color=color)
    msp = doc.modelspace()
    for i in range(ENTITIES):
        x, y, kind = (i % 1000) * 10.0, (i // 1000) * 10.0, i % 5
        if kind < 2:
            msp.add_line((x, y), (x + 7.5, y + 3.25), dxfattribs={"layer": "Walls"})
        elif kind == 2:
            points = [(x, y), (x + 4, y), (x + 4, y + 3), (x + 1, y + 5), (x, y + 3)]
            msp.add_lwpolyline(points, close=True, dxfattribs={"layer": "Doors"})
        elif kind == 3:
            msp.add_circle((x + 5, y + 5), 2.5, dxfattribs={"layer": "Walls"})
        else:
            msp.add_text(f"R-{i}", height=1.5, dxfattribs={"layer": "Notes", "insert": (x, y)})
    doc.saveas(path)
    return ENTITIES


def readfile(path):
    return len(ezdxf.readfile(path).modelspace())


def saveas(path, timed):
    doc = ezdxf.readfile(path)
    started = time.perf_counter()
    doc.saveas("saved.dxf")
    timed.append(time.perf_counter() - started)
    return len(doc.modelspace())


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("write", "readfile", "saveas"):
        print(__doc__, file=sys.stderr)
        return 2
    mode, path, result = sys.argv[1:]
    timed = []
    started = time.perf_counter()
    if mode == "write":
        items = write(path)
    elif mode == "readfile":
        items = readfile(path)
    else:
        items = saveas(path, timed)
    seconds = timed[0] if timed else time.perf_counter() - started
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"ezdxf {ezdxf.__version__} {mode}: {items} entities, "
          f"{os.path.getsize(path) / 2**20:.1f} MB, {seconds:.2f} s, peak RSS {peak:.0f} MiB")
    with open(result, "w", encoding="ascii") as out:
        out.write(f"items {items}\nseconds {seconds!r}\npeak_bytes {int(peak * 2**20)}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
