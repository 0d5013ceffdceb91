"""Writes the small drawings whose pictures the screen, review snapshot, print and SVG tests check
against what the file says: hidden attributes, point figures, wipeouts beside a revision cloud,
dimension values and arrowheads, far content for the extents, and surfaces of each fill rule;
and samples.json, the boxes where each picture shows ink or none (DRAWINGS below).

Run with Debian's interpreter, which sees python3-ezdxf:
    /usr/bin/python3 tests/support/shown_as_filed_dxf.py OUTPUT_FOLDER

Every drawing is in millimetres, on a frame: a green (ACI 3) rectangle from 0,0 to 200,100 that
fixes the extents, except far_content.dxf, whose content is what the extents must hold.

hidden_attributes.dxf  block TITLE (a green rectangle 10,10 to 190,90) with the ATTDEFs SHOWN at
                       20,60 and HIDDEN at 20,20, both 10 high; its INSERT at the origin gives
                       SHOWN the value "VISIBLE" in green and HIDDEN the value "SECRET" in red,
                       marked invisible (group 70 bit 1), and a constant ATTDEF CONST at 120,20
                       marked invisible draws nothing either. A free ATTDEF with the tag FREETAG
                       and the default value DEFAULT stands at 20,110 in yellow, 10 high.
points.dxf             $PDMODE 35 (a cross in a circle) and $PDSIZE 20: a red POINT at 100,50.
cloud_wipeouts.dxf     a red closed LWPOLYLINE of 3,635 bulged vertices, a revision cloud of
                       radius 30 about 150,50; a blue line from 10,50 to 90,50 under a WIPEOUT
                       from 30,30 to 70,70; a second WIPEOUT from 160,110 to 190,140 above the
                       frame, over nothing.
dimensions.dxf         style FOUR (DIMDEC unset, $DIMDEC 4; arrows closed filled, 10 long; text
                       10 high) with an aligned DIMENSION from 20,20 to 140,60 drawn 20 off its
                       points, which measures 126.4911 (the file's own block says so).
far_content.dxf        a green line from 0,0 to 100,0; a blue TEXT "WIDE" 20 high at width
                       factor 4 at 0,-60; block TAG (a green circle of radius 5) inserted at 50,50
                       with its attribute NAME given the red value "A LONG ATTRIBUTE VALUE" at
                       50,30, 10 high, running far right of the block.
fills.dxf              a green 3DFACE 20,20 40,20 40,80 20,80; a blue SOLID 120,20 180,20 120,80
                       180,80; a red solid HATCH 60,20 to 100,80 with a hole 70,40 to 90,60.
"""
import json
import math
import os
import sys

import ezdxf

RED = 1
YELLOW = 2
GREEN = 3
BLUE = 5


def square(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def drawing(framed=True):
    doc = ezdxf.new("R2010")
    doc.header["$INSUNITS"] = 4
    doc.header["$MEASUREMENT"] = 1
    msp = doc.modelspace()
    if framed:
        msp.add_lwpolyline(square(0, 0, 200, 100), close=True, dxfattribs={"color": GREEN})
    return doc, msp


def hidden_attributes(folder):
    doc, msp = drawing()
    title = doc.blocks.new("TITLE")
    title.add_lwpolyline(square(10, 10, 190, 90), close=True, dxfattribs={"color": GREEN})
    title.add_attdef("SHOWN", (20, 60), dxfattribs={"height": 10, "color": GREEN})
    title.add_attdef("HIDDEN", (20, 20), dxfattribs={"height": 10, "color": RED, "flags": 1})
    title.add_attdef("CONST", (120, 20), text="CONST",
                     dxfattribs={"height": 10, "color": RED, "flags": 3})
    ref = msp.add_blockref("TITLE", (0, 0))
    ref.add_attrib("SHOWN", "VISIBLE", (20, 60), dxfattribs={"height": 10, "color": GREEN})
    ref.add_attrib("HIDDEN", "SECRET", (20, 20),
                   dxfattribs={"height": 10, "color": RED, "flags": 1})
    msp.add_attdef("FREETAG", (20, 110), text="DEFAULT",
                   dxfattribs={"height": 10, "color": YELLOW})
    doc.saveas(os.path.join(folder, "hidden_attributes.dxf"))


def points(folder):
    doc, msp = drawing()
    doc.header["$PDMODE"] = 35
    doc.header["$PDSIZE"] = 20
    msp.add_point((100, 50), dxfattribs={"color": RED})
    doc.saveas(os.path.join(folder, "points.dxf"))


def cloud_wipeouts(folder):
    doc, msp = drawing()
    vertices = 3635
    cloud = [(150 + 30 * math.cos(2 * math.pi * i / vertices),
              50 + 30 * math.sin(2 * math.pi * i / vertices), 0, 0, -0.5) for i in range(vertices)]
    msp.add_lwpolyline(cloud, format="xyseb", close=True, dxfattribs={"color": RED})
    msp.add_line((10, 50), (90, 50), dxfattribs={"color": BLUE})
    msp.add_wipeout(square(30, 30, 70, 70))
    msp.add_wipeout(square(160, 110, 190, 140))
    doc.saveas(os.path.join(folder, "cloud_wipeouts.dxf"))


def dimensions(folder):
    doc, msp = drawing()
    doc.header["$DIMDEC"] = 4
    style = doc.dimstyles.new("FOUR")
    style.dxf.dimtxt = 10
    style.dxf.dimasz = 10
    style.dxf.dimgap = 2
    style.dxf.dimexo = 2
    style.dxf.dimexe = 2
    style.dxf.dimtad = 1
    style.dxf.dimdec = 4
    style.dxf.dimdsep = ord(".")
    dim = msp.add_aligned_dim(p1=(20, 20), p2=(140, 60), distance=20, dimstyle="FOUR")
    dim.render()
    msp.add_circle((165, 30), 15, dxfattribs={"color": GREEN})
    radius = msp.add_radius_dim(center=(165, 30), radius=15, angle=45, location=(185, 80),
                                dimstyle="FOUR")
    radius.render()
    path = os.path.join(folder, "dimensions.dxf")
    doc.saveas(path)
    # ezdxf writes every variable of a style; AutoCAD leaves DIMDEC out where it is the drawing's,
    # and then the header's applies.
    without_places(path, "FOUR")


def without_places(path, style_name):
    """Drops group 271 from the DIMSTYLE record named style_name."""
    with open(path, encoding="utf-8") as text:
        lines = text.read().split("\n")
    pairs = [(lines[i], lines[i + 1]) for i in range(0, len(lines) - 1, 2)]
    records = []
    for pair in pairs:
        if pair[0].strip() == "0" or not records:
            records.append([])
        records[-1].append(pair)
    kept = []
    for record in records:
        named = record[0][1].strip() == "DIMSTYLE" and any(
            code.strip() == "2" and value.strip() == style_name for code, value in record)
        kept.extend(pair for pair in record if not (named and pair[0].strip() == "271"))
    with open(path, "w", encoding="utf-8") as text:
        text.write("\n".join(line for pair in kept for line in pair) + "\n")


def far_content(folder):
    doc, msp = drawing(framed=False)
    msp.add_line((0, 0), (100, 0), dxfattribs={"color": GREEN})
    msp.add_text("WIDE", dxfattribs={"height": 20, "color": BLUE, "width": 4.0}).set_placement(
        (0, -60))
    tag = doc.blocks.new("TAG")
    tag.add_circle((0, 0), 5, dxfattribs={"color": GREEN})
    tag.add_attdef("NAME", (0, -20), dxfattribs={"height": 10, "color": RED})
    ref = msp.add_blockref("TAG", (50, 50))
    ref.add_attrib("NAME", "A LONG ATTRIBUTE VALUE", (50, 30),
                   dxfattribs={"height": 10, "color": RED})
    doc.saveas(os.path.join(folder, "far_content.dxf"))


def fills(folder):
    doc, msp = drawing()
    msp.add_3dface([(20, 20), (40, 20), (40, 80), (20, 80)], dxfattribs={"color": GREEN})
    msp.add_solid([(120, 20), (180, 20), (120, 80), (180, 80)], dxfattribs={"color": BLUE})
    hatch = msp.add_hatch(color=RED)
    hatch.set_solid_fill(color=RED)
    hatch.paths.add_polyline_path(square(60, 20, 100, 80), is_closed=True,
                                  flags=ezdxf.const.BOUNDARY_PATH_EXTERNAL)
    hatch.paths.add_polyline_path(square(70, 40, 90, 60), is_closed=True,
                                  flags=ezdxf.const.BOUNDARY_PATH_OUTERMOST)
    # An image whose picture is not beside the drawing shows its frame alone.
    absent = doc.add_image_def(filename="absent.png", size_in_pixel=(4, 3))
    msp.add_image(absent, insert=(20, 84), size_in_units=(40, 12), dxfattribs={"color": RED})
    doc.saveas(os.path.join(folder, "fills.dxf"))


# Each drawing: its file, the box its ink covers (drawing units), and its samples: a box and
# whether the picture shows ink in it. Far content has no samples: all its ink must stand clear of
# the picture's edges.
DRAWINGS = [
    {"file": "hidden_attributes.dxf", "ink": [0, 0, 200, 120], "samples": [
        ["the shown value", [20, 60, 60, 70], True],
        ["the value marked invisible", [20, 20, 80, 30], False],
        ["the constant definition marked invisible", [120, 20, 170, 30], False],
        ["the free definition's tag", [20, 110, 70, 120], True]]},
    {"file": "points.dxf", "ink": [0, 0, 200, 100], "samples": [
        ["the circle of the point's figure", [109, 48, 111, 52], True],
        ["the end of its cross", [117, 67, 119, 69], True],
        ["inside the circle, off the cross", [99, 55, 101, 57], False]]},
    {"file": "cloud_wipeouts.dxf", "ink": [0, 0, 200, 100], "samples": [
        ["the revision cloud", [178, 48, 182, 52], True],
        ["the line beside the wipeout", [12, 49.5, 25, 50.5], True],
        ["the line under the wipeout", [35, 45, 65, 55], False]]},
    # The first arrowhead's tip stands at (13.68, 38.97), the dimension running along
    # (0.949, 0.316): the box lies 8 back along it and 1 across, inside a closed arrowhead.
    {"file": "dimensions.dxf", "ink": [0, 0, 200, 100], "samples": [
        ["inside the filled arrowhead", [20.8, 42.3, 21.1, 42.6], True]]},
    {"file": "far_content.dxf", "ink": [0, -67, 288, 55], "samples": [], "farContent": True},
    {"file": "fills.dxf", "ink": [0, 0, 200, 100], "samples": [
        ["the face's edge", [19.5, 45, 20.5, 55], True],
        ["inside the face", [25, 40, 35, 60], False],
        ["the solid", [140, 40, 160, 60], True],
        ["the hatch", [62, 25, 68, 35], True],
        ["the hatch's hole", [75, 45, 85, 55], False],
        ["the frame of an image whose picture is not found", [19.5, 88, 20.5, 92], True],
        ["inside that frame", [30, 87, 50, 93], False]]},
]


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: shown_as_filed_dxf.py OUTPUT_FOLDER", file=sys.stderr)
        return 2
    for write in (hidden_attributes, points, cloud_wipeouts, dimensions, far_content, fills):
        write(sys.argv[1])
    with open(os.path.join(sys.argv[1], "samples.json"), "w", encoding="utf-8") as out:
        json.dump({"drawings": DRAWINGS}, out, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
