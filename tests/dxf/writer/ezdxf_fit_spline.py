"""Fit-point SPLINEs as ezdxf makes them, and how ezdxf reads the SPLINEs of a saved drawing.

Usage: /usr/bin/python3 ezdxf_fit_spline.py write OUT_DXF OUT_FIT
       /usr/bin/python3 ezdxf_fit_spline.py read SAVED_DXF OUT_TEXT

write: a millimetre drawing of SPLINEs given only by fit points (add_spline(fit_points=...)), one
of them with end tangents; OUT_FIT gets one line per spline: its fit points as x y pairs.
read: one line per SPLINE of model space: degree, control point count, fit point count and the
length of the curve ezdxf builds from it. Exits with 3 when ezdxf cannot be imported.
"""

import math
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)

SPLINES = [
    ([(0, 0), (10, 20), (30, 30), (40, 0), (60, -10), (80, 5)], None),
    ([(100, 0), (110, 10), (130, -5), (150, 15)], ((1, 0), (0, -1))),
    ([(0, 50), (25, 60), (50, 50)], None),
]


def write(dxf_path, fit_path):
    doc = ezdxf.new("R2010", units=4)
    msp = doc.modelspace()
    with open(fit_path, "w", encoding="utf-8") as out:
        for fit, tangents in SPLINES:
            spline = msp.add_spline(fit_points=fit)
            if tangents:
                spline.dxf.start_tangent = (*tangents[0], 0)
                spline.dxf.end_tangent = (*tangents[1], 0)
            out.write(" ".join(f"{x!r} {y!r}" for x, y in fit) + "\n")
    doc.saveas(dxf_path)


def read(dxf_path, text_path):
    doc = ezdxf.readfile(dxf_path)
    with open(text_path, "w", encoding="utf-8") as out:
        for spline in doc.modelspace().query("SPLINE"):
            points = list(spline.construction_tool().flattening(1e-6))
            length = sum(math.dist(a, b) for a, b in zip(points, points[1:]))
            out.write(f"{spline.dxf.degree} {len(spline.control_points)} "
                      f"{len(spline.fit_points)} {length!r}\n")


if __name__ == "__main__":
    {"write": write, "read": read}[sys.argv[1]](sys.argv[2], sys.argv[3])
