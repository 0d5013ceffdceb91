"""Writes solid_hatches.dxf, the solid fills the screen, review snapshot and print tests fill.

Run with Debian's interpreter, which sees python3-ezdxf:
    /usr/bin/python3 tests/support/solid_hatch_dxf.py OUTPUT_FOLDER

In millimetres, all solid HATCH entities:
  1. red (ACI 1), the square 0,0 to 100,100 with the square hole 40,40 to 60,60;
  2. by layer on layer FILLS, which is green (ACI 3), the square 150,0 to 200,50;
  3. blue (ACI 5), the square 0,0 to 20,20 of block TILE, inserted at 250,0.
"""
import os
import sys

import ezdxf

RED = 1
GREEN = 3
BLUE = 5


def square(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: solid_hatch_dxf.py OUTPUT_FOLDER", file=sys.stderr)
        return 2
    doc = ezdxf.new("R2010")
    doc.header["$INSUNITS"] = 4
    doc.layers.add("FILLS", color=GREEN)
    msp = doc.modelspace()

    holed = msp.add_hatch(color=RED)
    holed.set_solid_fill(color=RED)
    holed.paths.add_polyline_path(square(0, 0, 100, 100), is_closed=True,
                                  flags=ezdxf.const.BOUNDARY_PATH_EXTERNAL)
    holed.paths.add_polyline_path(square(40, 40, 60, 60), is_closed=True,
                                  flags=ezdxf.const.BOUNDARY_PATH_OUTERMOST)

    by_layer = msp.add_hatch(dxfattribs={"layer": "FILLS"})
    by_layer.set_solid_fill(color=256)
    by_layer.paths.add_polyline_path(square(150, 0, 200, 50), is_closed=True)

    tile = doc.blocks.new("TILE")
    placed = tile.add_hatch(color=BLUE)
    placed.set_solid_fill(color=BLUE)
    placed.paths.add_polyline_path(square(0, 0, 20, 20), is_closed=True)
    msp.add_blockref("TILE", (250, 0))

    doc.saveas(os.path.join(sys.argv[1], "solid_hatches.dxf"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
