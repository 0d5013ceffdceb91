"""The outside peer of the hatch and linetype benchmarks: ezdxf doing the same work.

Run by the benchmark program under Debian's interpreter, which sees python3-ezdxf:
    /usr/bin/python3 ezdxf_peer.py hatch LOOPS_FILE RESULT_FILE
    /usr/bin/python3 ezdxf_peer.py dashes SEGMENTS LENGTH RESULT_FILE
"hatch" builds one HATCH of ANSI31 with lines 1 unit apart over the loops (a line per loop:
a point count, then x y pairs) and times ezdxf.render.hatching.hatch_entity on it; "dashes"
times LineTypeRenderer cutting SEGMENTS segments of LENGTH with the DASHED pattern. The result
file gets "items N" and "seconds S" lines (S per call, interpreter start-up excluded).
"""
import sys
import time

import ezdxf
from ezdxf.render import hatching
from ezdxf.render.linetypes import LineTypeRenderer

ANSI31_SPACING = 3.175


def read_loops(path):
    loops = []
    with open(path, encoding="ascii") as source:
        for line in source:
            fields = line.split()
            count = int(fields[0])
            values = [float(v) for v in fields[1:1 + 2 * count]]
            loops.append(list(zip(values[0::2], values[1::2])))
    return loops


def time_hatch(loops_path):
    doc = ezdxf.new("R2018")
    hatch = doc.modelspace().add_hatch()
    hatch.set_pattern_fill("ANSI31", scale=1.0 / ANSI31_SPACING)
    for loop in read_loops(loops_path):
        hatch.paths.add_polyline_path(loop, is_closed=True)
    start = time.perf_counter()
    segments = sum(1 for _ in hatching.hatch_entity(hatch))
    return segments, time.perf_counter() - start


def time_dashes(count, length):
    renderer = LineTypeRenderer([12.7, 6.35])
    pieces = 0
    start = time.perf_counter()
    for i in range(count):
        y = float(i)
        pieces += sum(1 for _ in renderer.line_segment((0.0, y), (length, y)))
    return pieces, time.perf_counter() - start


def main() -> int:
    if len(sys.argv) >= 4 and sys.argv[1] == "hatch":
        items, seconds = time_hatch(sys.argv[2])
        result = sys.argv[3]
    elif len(sys.argv) >= 5 and sys.argv[1] == "dashes":
        items, seconds = time_dashes(int(sys.argv[2]), float(sys.argv[3]))
        result = sys.argv[4]
    else:
        print(__doc__, file=sys.stderr)
        return 2
    with open(result, "w", encoding="ascii") as out:
        out.write(f"items {items}\nseconds {seconds!r}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
