"""Writes a DXF of every kind the entity decode handles, and beside it the expected outcomes.

Usage: /usr/bin/python3 ezdxf_decode_fixture.py OUT_FOLDER

Writes OUT_FOLDER/decode.dxf (inch units) and OUT_FOLDER/decode.json: per model-space entity
its handle, type, expected decode status and world points in millimetres that ezdxf computes
itself (arc and ellipse end points, vertices_in_wcs of a tilted LWPOLYLINE, B-spline points at
given parameters, the ATTRIBs an INSERT carries). Exits with 3 when ezdxf cannot be imported, so the caller can skip.
"""

import json
import math
import os
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)

MM_PER_INCH = 25.4
GEOMETRY, INSERT, UNSUPPORTED = 1, 2, 3


def mm(point):
    return {"x": point[0] * MM_PER_INCH, "y": point[1] * MM_PER_INCH}


def main():
    folder = sys.argv[1]
    doc = ezdxf.new("R2010", units=1)  # inches
    msp = doc.modelspace()
    expected = []

    def expect(entity, status, **checks):
        expected.append({"handle": entity.dxf.handle, "type": entity.dxftype(),
                         "status": status, **checks})

    expect(msp.add_line((0, 0), (3, 4)), GEOMETRY)
    expect(msp.add_point((1, 2)), GEOMETRY)
    expect(msp.add_circle((1, 1), 2), GEOMETRY)

    arc = msp.add_arc((2, 3), 1.5, 350, 10)
    expect(arc, GEOMETRY, first=mm(arc.start_point), last=mm(arc.end_point))
    mirrored = msp.add_arc((2, 3), 1.5, 30, 120, dxfattribs={"extrusion": (0, 0, -1)})
    expect(mirrored, GEOMETRY, first=mm(mirrored.start_point), last=mm(mirrored.end_point))

    ellipse = msp.add_ellipse((1, 2), major_axis=(3, 1), ratio=0.5, start_param=0.3,
                              end_param=2.5)
    expect(ellipse, GEOMETRY, first=mm(ellipse.start_point), last=mm(ellipse.end_point))
    expect(msp.add_ellipse((0, 0), major_axis=(2, 0), ratio=0.25), GEOMETRY)

    tilted = msp.add_lwpolyline([(0, 0), (4, 0), (4, 3), (1, 5)],
                                dxfattribs={"extrusion": (0.0, 0.6, 0.8), "elevation": 2.0})
    expect(tilted, GEOMETRY, points=[mm(v) for v in tilted.vertices_in_wcs()])
    expect(msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (4, 0)], format="xyseb"), GEOMETRY)
    expect(msp.add_polyline2d([(0, 0), (2, 0), (2, 2)], close=True), GEOMETRY)
    expect(msp.add_polyline3d([(0, 0, 0), (1, 1, 1)]), GEOMETRY)

    control = [(0, 0), (1, 3), (3, 4), (5, 1), (7, 2)]
    spline = msp.add_open_spline(control, degree=3)
    tool = spline.construction_tool()
    samples = [tool.max_t * k / 8 for k in range(9)]
    expect(spline, GEOMETRY,
           nurbs=[{"t": t, **mm(tool.point(t))} for t in samples])
    rational = msp.add_rational_spline(control, weights=[1, 2, 0.5, 1, 3], degree=2)
    tool = rational.construction_tool()
    expect(rational, GEOMETRY,
           nurbs=[{"t": t, **mm(tool.point(t))} for t in (0.0, 0.2, 0.5, 0.9, tool.max_t)])

    expect(msp.add_solid([(0, 0), (2, 0), (0, 2)]), GEOMETRY)
    expect(msp.add_wipeout([(0, 0), (2, 0), (2, 1)]), GEOMETRY)
    expect(msp.add_mline([(0, 0), (4, 0), (4, 4)]), GEOMETRY)
    expect(msp.add_text("Hello %%c", dxfattribs={"height": 0.5, "rotation": 30}), GEOMETRY)
    expect(msp.add_mtext("Line one\\PLine two", dxfattribs={"char_height": 0.25}), GEOMETRY)

    block = doc.blocks.new("DOOR")
    block.add_line((0, 0), (1, 0))
    block.add_attdef("TAG", (0, 0), dxfattribs={"height": 0.2})
    door = msp.add_blockref("DOOR", (5, 5), dxfattribs={"xscale": 2, "rotation": 45})
    attrib = door.add_attrib("TAG", "D1", (5, 5), dxfattribs={"height": 0.3, "rotation": 10})
    expect(door, INSERT, attributes=[{"tag": "TAG", "text": "D1", **mm(attrib.dxf.insert),
                                      "height": 0.3 * MM_PER_INCH}])

    linear = msp.add_linear_dim(base=(0, 2), p1=(0, 0), p2=(3, 0))
    linear.render()
    expect(linear.dimension, GEOMETRY)
    aligned = msp.add_aligned_dim(p1=(0, 0), p2=(3, 3), distance=1)
    aligned.render()
    expect(aligned.dimension, GEOMETRY)
    diameter = msp.add_diameter_dim(center=(10, 10), radius=2, angle=30)
    diameter.render()
    expect(diameter.dimension, GEOMETRY)
    radius = msp.add_radius_dim(center=(10, 10), radius=2, angle=60)
    radius.render()
    expect(radius.dimension, GEOMETRY)
    angular = msp.add_angular_dim_2l(base=(5, 5), line1=((0, 0), (3, 0)),
                                     line2=((0, 0), (0, 3)))
    angular.render()
    # Drawn as the block its rendering made.
    expect(angular.dimension, INSERT, block=angular.dimension.dxf.geometry.upper())

    doc.saveas(os.path.join(folder, "decode.dxf"))
    with open(os.path.join(folder, "decode.json"), "w", encoding="utf-8") as out:
        json.dump({"entities": expected}, out, indent=1)


if __name__ == "__main__":
    main()
