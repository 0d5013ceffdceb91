"""Writes one small DXF drawing of a kind the import brings in as what it draws.

Usage: /usr/bin/python3 ezdxf_kinds_fixture.py OUT_FOLDER KIND

Writes OUT_FOLDER/KIND.dxf (and what the drawing refers to beside it). Exits with 3 when ezdxf
cannot be imported, so the caller can skip, and with 2 for a kind it does not know.
"""

import os
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)


def rays(doc):
    """A line, an XLINE through a point of it and a RAY from its end (inch units)."""
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 5))
    msp.add_xline((4, 2, 1), (0.6, 0.8, 0), dxfattribs={"layer": "GUIDES"})
    msp.add_ray((10, 5, 0), (0, -1, 0))


KINDS = {
    "rays": (rays, 1),
}
OUT_PATH = ""


def main():
    folder, kind = sys.argv[1], sys.argv[2]
    if kind not in KINDS:
        sys.exit(2)
    global OUT_PATH
    OUT_PATH = os.path.join(folder, kind + ".dxf")
    write, units = KINDS[kind]
    doc = ezdxf.new("R2010", units=units)
    write(doc)
    doc.saveas(OUT_PATH)


if __name__ == "__main__":
    main()
