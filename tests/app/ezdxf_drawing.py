"""Writes the DXF drawings the window's import checks and benchmark open, with ezdxf.

Usage: /usr/bin/python3 ezdxf_drawing.py rectangle FILE   a red 1000 x 500 rectangle at the origin
       /usr/bin/python3 ezdxf_drawing.py grid N FILE      N entities, alternately lines and
                                                          four-point polylines, on a square grid
       /usr/bin/python3 ezdxf_drawing.py layers FILE      layers A and B (B red), one line on A
       /usr/bin/python3 ezdxf_drawing.py blocks FILE      four red 10 x 10 squares in blocks
                                                          nested three deep at the origin, a
                                                          3 x 4 array insert of a green one at
                                                          (100, 0) and a blue one scaled 4 times
                                                          at (200, 0)
Exits with 3 when ezdxf cannot be imported, so the caller can skip.
"""

import math
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)

RED = 1
GREEN = 3
BLUE = 5


def rectangle(path):
    doc = ezdxf.new("R2010")
    doc.modelspace().add_lwpolyline([(0, 0), (1000, 0), (1000, 500), (0, 500)], close=True,
                                    dxfattribs={"color": RED})
    doc.saveas(path)


def grid(count, path):
    doc = ezdxf.new("R2010")
    space = doc.modelspace()
    side = max(1, math.isqrt(count))
    for i in range(count):
        x, y = (i % side) * 10.0, (i // side) * 10.0
        if i % 2 == 0:
            space.add_line((x, y), (x + 8.0, y + 3.0), dxfattribs={"color": RED})
        else:
            space.add_lwpolyline([(x, y), (x + 6.0, y), (x + 6.0, y + 6.0), (x, y + 4.0)],
                                 dxfattribs={"color": RED})
    doc.saveas(path)


def layers(path):
    doc = ezdxf.new("R2010")
    doc.layers.add("A")
    doc.layers.add("B", color=RED)
    # ezdxf adds its own "Defpoints" layer; the drawing holds only what the caller asked for.
    if "Defpoints" in doc.layers:
        doc.layers.remove("Defpoints")
    doc.modelspace().add_line((0, 0), (10, 0), dxfattribs={"layer": "A"})
    doc.saveas(path)


def blocks(path):
    doc = ezdxf.new("R2010")
    square = [(0, 0), (10, 0), (10, 10), (0, 10)]
    for name, color in (("LEAF", RED), ("GREEN_LEAF", GREEN), ("BLUE_LEAF", BLUE)):
        doc.blocks.new(name).add_lwpolyline(square, close=True, dxfattribs={"color": color})
    middle = doc.blocks.new("MIDDLE")
    middle.add_blockref("LEAF", (0, 0))
    middle.add_blockref("LEAF", (20, 0))
    top = doc.blocks.new("TOP")
    top.add_blockref("MIDDLE", (0, 0))
    top.add_blockref("MIDDLE", (0, 30))
    space = doc.modelspace()
    space.add_blockref("TOP", (0, 0))
    space.add_blockref("GREEN_LEAF", (100, 0)).grid(size=(3, 4), spacing=(15, 20))
    space.add_blockref("BLUE_LEAF", (200, 0), dxfattribs={"xscale": 4, "yscale": 4})
    doc.saveas(path)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "rectangle":
        rectangle(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "blocks":
        blocks(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "layers":
        layers(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "grid":
        grid(int(sys.argv[2]), sys.argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
