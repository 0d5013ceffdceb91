"""Writes the small drawings whose every detail a DXF save must give back, for the save fidelity
test (ezdxf_save_fidelity_test.cpp), which compares each with its saved copy through
ezdxf_compare_saved.py.

Run with Debian's interpreter, which sees python3-ezdxf (exits 3 without it):
    /usr/bin/python3 tests/dxf/writer/make_save_fixtures.py OUTPUT_FOLDER

  curves.dxf   circles, arcs and ellipses at an elevation, mirrored by their extrusion and
               tilted out of the drawing's plane, with a thickness;
  inserts.dxf  INSERTs mirrored by their extrusion, tilted, raised, and of Z scale 0;
  styles.dxf   INSERTs with their own layer, colour and linetype, a block whose line is by
               block in colour, linetype and lineweight, lineweights of entities and layers,
               index and true colours;
  tables.dxf   layers of index colours (one switched off) and a true colour, a pattern hatch of
               scale 2 at 30 degrees, MTEXTs at each of the nine attachment points.
"""
import math
import os
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)


def new_drawing():
    doc = ezdxf.new("R2018")
    # Millimetres: the import then keeps every length as it is.
    doc.header["$INSUNITS"] = 4
    return doc


def curves(doc):
    msp = doc.modelspace()
    tilted = (0.8660254037844386, 0.0, -0.5)
    msp.add_circle((1, 2, 3), 4)
    msp.add_circle((4, 4), 2, dxfattribs={"extrusion": (0, 0, -1)})
    msp.add_arc((2.5, 2.5), 0.75, 315, 225, dxfattribs={"extrusion": (0, 0, -1)})
    msp.add_circle((4, -4, 1.5), 2, dxfattribs={"extrusion": tilted, "thickness": 0.5})
    msp.add_arc((2.5, -2.5), 0.75, 225, 135, dxfattribs={"extrusion": tilted})
    msp.add_ellipse((10, 10), major_axis=(3, 1), ratio=0.5, start_param=0.5, end_param=4.0)
    msp.add_ellipse((-4, 4, 0), major_axis=(2, 0, 0), ratio=0.5,
                    dxfattribs={"extrusion": (0, 0, -1)})
    # In the tilted plane through (-2, 4, -3.46...): the major axis lies in it.
    msp.add_ellipse((-2, 4, -2 * math.sqrt(3)), major_axis=(1, 0, math.sqrt(3)), ratio=0.5,
                    dxfattribs={"extrusion": tilted})


def inserts(doc):
    block = doc.blocks.new("Door")
    block.add_line((0, 0), (1, 0))
    block.add_line((0, 0), (0, 2))
    msp = doc.modelspace()
    msp.add_blockref("Door", (0, 0))
    msp.add_blockref("Door", (5, 1, 0), dxfattribs={"extrusion": (0, 0, -1), "zscale": -1,
                                                    "rotation": 90})
    msp.add_blockref("Door", (8, 2, 4), dxfattribs={"xscale": 2, "zscale": 0, "rotation": 15})
    msp.add_blockref("Door", (3, 3, 1), dxfattribs={"extrusion": (0, -0.6, 0.8),
                                                    "rotation": 30})


def styles(doc):
    doc.linetypes.add("DASHED", [0.75, 0.5, -0.25], description="Dashed __ __")
    doc.layers.add("DOORS", color=3, linetype="DASHED", lineweight=35)
    doc.layers.add("NOTES", color=5)
    block = doc.blocks.new("BlockWithLineByBlock")
    block.add_line((0, 0), (1, 1), dxfattribs={"color": 0, "linetype": "BYBLOCK",
                                               "lineweight": -2})
    block.add_circle((0, 0), 1, dxfattribs={"layer": "NOTES", "lineweight": 50})
    msp = doc.modelspace()
    msp.add_blockref("BlockWithLineByBlock", (0, 0),
                     dxfattribs={"layer": "DOORS", "color": 1, "linetype": "DASHED",
                                 "lineweight": 70})
    msp.add_blockref("BlockWithLineByBlock", (5, 0), dxfattribs={"layer": "NOTES"})
    msp.add_line((0, 5), (5, 5), dxfattribs={"lineweight": 25})
    msp.add_line((0, 6), (5, 6), dxfattribs={"layer": "DOORS", "lineweight": -3})
    msp.add_line((0, 7), (5, 7), dxfattribs={"color": 7})
    line = msp.add_line((0, 8), (5, 8))
    line.rgb = (18, 52, 86)


def tables(doc):
    doc.layers.add("RED", color=1)
    doc.layers.add("OFF", color=4).off()
    doc.layers.add("TRUE", color=30).rgb = (17, 34, 51)
    msp = doc.modelspace()
    hatch = msp.add_hatch(dxfattribs={"layer": "RED"})
    hatch.set_pattern_fill("ANSI31", scale=2, angle=30)
    hatch.paths.add_polyline_path([(0, 0), (10, 0), (10, 10), (0, 10)], is_closed=True)
    for attachment in range(1, 10):
        msp.add_mtext("Row %d\\Pof two" % attachment,
                      dxfattribs={"insert": (20 * attachment, 0), "char_height": 2.5,
                                  "width": 15, "attachment_point": attachment})


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: make_save_fixtures.py OUTPUT_FOLDER", file=sys.stderr)
        return 2
    for name, fill in (("curves", curves), ("inserts", inserts), ("styles", styles),
                       ("tables", tables)):
        doc = new_drawing()
        fill(doc)
        doc.saveas(os.path.join(sys.argv[1], name + ".dxf"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
