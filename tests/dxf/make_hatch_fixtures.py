"""Writes hatches.dxf with three HATCH entities and hatches_expected.txt with ezdxf's own
measurements of them, for the HATCH decoder's real-file test.

Run with Debian's interpreter, which sees python3-ezdxf:
    /usr/bin/python3 tests/dxf/make_hatch_fixtures.py OUTPUT_FOLDER

The hatches, in order:
  1. solid fill, one polyline path with a bulge of 1 on its first vertex;
  2. solid fill, one edge path of a line, an arc, an elliptic arc and a spline;
  3. ANSI31 at scale 2 over a quadrilateral with a quadrilateral hole.
The expected file holds "name value" lines; ansi31_length is the total length of the segments
ezdxf.render.hatching.hatch_entity generates for hatch 3.
"""
import math
import os
import sys

import ezdxf
from ezdxf.render import hatching


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: make_hatch_fixtures.py OUTPUT_FOLDER", file=sys.stderr)
        return 2
    folder = sys.argv[1]
    doc = ezdxf.new("R2018")
    doc.header["$INSUNITS"] = 4  # millimetres: the decoder's unit scale is then 1
    msp = doc.modelspace()

    bulged = msp.add_hatch(color=1)
    bulged.set_solid_fill()
    bulged.paths.add_polyline_path(
        [(0, 0, 1.0), (10, 0, 0), (10, 10, 0), (0, 10, 0)], is_closed=True)

    edges = msp.add_hatch(color=2)
    edges.set_solid_fill()
    path = edges.paths.add_edge_path()
    path.add_line((0, 0), (20, 0))
    path.add_arc((20, 5), radius=5, start_angle=270, end_angle=90, ccw=True)
    path.add_ellipse((10, 10), major_axis=(10, 0), ratio=0.5, start_angle=0, end_angle=180,
                     ccw=True)
    path.add_spline(control_points=[(0, 10), (-3, 7), (-3, 3), (0, 0)],
                    knot_values=[0, 0, 0, 0, 1, 1, 1, 1], degree=3)

    ansi31 = msp.add_hatch(color=3)
    ansi31.set_pattern_fill("ANSI31", scale=2)
    ansi31.paths.add_polyline_path([(1, 2), (101, 3), (97, 77), (4, 71)], is_closed=True)
    ansi31.paths.add_polyline_path([(30, 30.5), (60, 31), (61, 52), (29, 50)], is_closed=True)

    total = 0.0
    for start, end in hatching.hatch_entity(ansi31):
        total += math.dist((start.x, start.y), (end.x, end.y))

    doc.saveas(os.path.join(folder, "hatches.dxf"))
    with open(os.path.join(folder, "hatches_expected.txt"), "w", encoding="ascii") as out:
        out.write(f"ansi31_length {total!r}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
