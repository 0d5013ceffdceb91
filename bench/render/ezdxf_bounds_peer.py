"""The outside peer of the visible bounds benchmark: ezdxf.bbox.extents on the same content.

Run by the benchmark program under Debian's interpreter, which sees python3-ezdxf:
    /usr/bin/python3 ezdxf_bounds_peer.py DXF_FILE MIN_X MIN_Y MAX_X MAX_Y RESULT_FILE
Loads the drawing (not timed), times ezdxf.bbox.extents over its modelspace, INSERTs expanded
through their nested blocks, and fails unless the extents equal the box our benchmark measured.
The result file gets "items N" (modelspace entities) and "seconds S" lines.
"""
import sys
import time

import ezdxf
from ezdxf import bbox

TOLERANCE = 1e-6


def main() -> int:
    if len(sys.argv) != 7:
        print("usage: ezdxf_bounds_peer.py DXF_FILE MIN_X MIN_Y MAX_X MAX_Y RESULT_FILE",
              file=sys.stderr)
        return 2
    expected = [float(v) for v in sys.argv[2:6]]
    modelspace = ezdxf.readfile(sys.argv[1]).modelspace()
    start = time.perf_counter()
    extents = bbox.extents(modelspace)
    seconds = time.perf_counter() - start
    found = [extents.extmin.x, extents.extmin.y, extents.extmax.x, extents.extmax.y]
    if any(abs(a - b) > TOLERANCE for a, b in zip(found, expected)):
        print(f"ezdxf extents {found} differ from {expected}", file=sys.stderr)
        return 1
    with open(sys.argv[6], "w", encoding="ascii") as result:
        result.write(f"items {len(modelspace)}\nseconds {seconds!r}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
