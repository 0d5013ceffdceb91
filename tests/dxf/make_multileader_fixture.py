"""Writes multileader_block.dxf with one MULTILEADER whose content is the block PIN, and
multileader_block_expected.txt with what ezdxf's own rendering of it places, for the import test
of block content.

Run with Debian's interpreter, which sees python3-ezdxf:
    /usr/bin/python3 tests/dxf/make_multileader_fixture.py OUTPUT_FOLDER

PIN (base point (1, 0)) is a circle round its base point, a line through it and an attribute
LABEL; the multileader places it at (10, 5), scaled 2 and turned 30 degrees, gives LABEL the
value P-1, and has one leader line from (-20, -10).
The expected file holds "name value" lines: pin_x, pin_y, pin_scale and pin_rotation (degrees) of
the INSERT ezdxf's virtual_entities gives for the block content.
"""
import os
import sys

import ezdxf
from ezdxf.math import Vec2
from ezdxf.render import mleader


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: make_multileader_fixture.py OUTPUT_FOLDER", file=sys.stderr)
        return 2
    folder = sys.argv[1]
    doc = ezdxf.new("R2018", units=4)  # millimetres: the decoder's unit scale is then 1
    msp = doc.modelspace()
    pin = doc.blocks.new("PIN", base_point=(1, 0))
    pin.add_circle((1, 0), 1)
    pin.add_line((0, 0), (2, 0))
    pin.add_attdef("LABEL", (1, 1.5), dxfattribs={"height": 0.5})
    builder = msp.add_multileader_block(style="Standard")
    builder.set_content(name="PIN", scale=2.0, alignment=mleader.BlockAlignment.insertion_point)
    builder.set_attribute("LABEL", "P-1")
    builder.add_leader_line(mleader.ConnectionSide.left, [Vec2(-20, -10)])
    builder.build(insert=Vec2(10, 5), rotation=30)
    doc.saveas(os.path.join(folder, "multileader_block.dxf"))

    placed = [e for e in builder.multileader.virtual_entities()
              if e.dxftype() == "INSERT" and e.dxf.name == "PIN"]
    if len(placed) != 1:
        print("ezdxf placed %d PIN inserts" % len(placed), file=sys.stderr)
        return 1
    insert = placed[0]
    with open(os.path.join(folder, "multileader_block_expected.txt"), "w") as out:
        out.write("pin_x %r\n" % insert.dxf.insert.x)
        out.write("pin_y %r\n" % insert.dxf.insert.y)
        out.write("pin_scale %r\n" % insert.dxf.xscale)
        out.write("pin_rotation %r\n" % insert.dxf.rotation)
    return 0


if __name__ == "__main__":
    sys.exit(main())
