"""Builds the save benchmark's drawing with ezdxf (untimed), then times doc.saveas() and
ezdxf.readfile() of it, for comparison with document_save_bench, which runs this script.

    /usr/bin/python3 bench/document_io/ezdxf_save_open.py ENTITIES DEFINITIONS INSTANCES RESULT

The drawing: ENTITIES model-space entities in equal shares of lines, closed 8-vertex
polylines, circles and texts; DEFINITIONS blocks of one line each; INSTANCES inserts of them.
RESULT receives "key value" lines: save_seconds, open_seconds, bytes, peak_rss_mib.
"""
import math
import os
import resource
import sys
import time

import ezdxf


def build(entities: int, definitions: int, instances: int):
    doc = ezdxf.new()
    msp = doc.modelspace()
    quarter = entities // 4
    for i in range(quarter):
        x = (i % 1000) * 10.0
        y = (i // 1000) * 10.0
        msp.add_line((x, y), (x + 5.0, y + 3.0))
        msp.add_lwpolyline(
            [(x + 4.0 * math.cos(k * math.pi / 4), y + 4.0 * math.sin(k * math.pi / 4))
             for k in range(8)],
            close=True)
        msp.add_circle((x, y), 2.5)
        msp.add_text(f"T{i}", dxfattribs={"insert": (x, y), "height": 1.5})
    for d in range(definitions):
        block = doc.blocks.new(name=f"B{d}")
        block.add_line((0.0, 0.0), (1.0, float(d % 7)))
    for n in range(instances):
        msp.add_blockref(f"B{n % definitions}", ((n % 100) * 20.0, (n // 100) * 20.0))
    return doc


def main() -> int:
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    entities, definitions, instances = (int(value) for value in sys.argv[1:4])
    result = sys.argv[4]
    doc = build(entities, definitions, instances)
    path = "drawing.dxf"
    start = time.perf_counter()
    doc.saveas(path)
    save_seconds = time.perf_counter() - start
    size = os.path.getsize(path)
    del doc
    start = time.perf_counter()
    loaded = ezdxf.readfile(path)
    open_seconds = time.perf_counter() - start
    if len(loaded.modelspace()) != entities + instances:
        print("unexpected entity count", file=sys.stderr)
        return 1
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    with open(result, "w", encoding="ascii") as out:
        out.write(f"save_seconds {save_seconds:.6f}\nopen_seconds {open_seconds:.6f}\n"
                  f"bytes {size}\npeak_rss_mib {peak:.1f}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
