"""Drawings ezdxf writes in every DXF version, and the check of what came back from a DWG round.

Usage: /usr/bin/python3 ezdxf_versions.py write VERSION FILE   writes a mixed drawing
       /usr/bin/python3 ezdxf_versions.py every FILE           every kind DWG export carries
       /usr/bin/python3 ezdxf_versions.py check SOURCE RESULT  audits RESULT, compares counts

check prints one line per entity kind whose model-space count differs ("KIND source result")
and "ok" when none does. Exits with 3 when ezdxf cannot be imported, so the caller can skip; with
1 when the audit of RESULT finds errors.
"""

import collections
import math
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)


def write(version, path):
    doc = ezdxf.new(version, units=4)  # millimetres
    doc.layers.add("Walls", color=1)
    doc.layers.add("Notes", color=5)
    walls = {"layer": "Walls"}
    notes = {"layer": "Notes"}
    door = doc.blocks.new("DOOR", base_point=(1, 2))
    door.add_line((0, 0), (9, 0))
    door.add_arc((0, 0), 9, 0, 90)
    door.add_attdef("NUMBER", (0, 3), dxfattribs={"height": 1.5})
    msp = doc.modelspace()
    msp.add_line((0, 0), (100, 0), dxfattribs=walls)
    msp.add_line((100, 0), (100, 60), dxfattribs=walls)
    msp.add_circle((70, 30), 8, dxfattribs=walls)
    msp.add_arc((20, 20), 5, 30, 200, dxfattribs=walls)
    msp.add_point((3, 4), dxfattribs=notes)
    msp.add_text("A-101", height=2.5, dxfattribs=notes).set_placement((5, 50))
    msp.add_solid([(0, 0), (5, 0), (0, 5), (5, 5)], dxfattribs=walls)
    msp.add_3dface([(0, 0, 0), (5, 0, 0), (5, 5, 1), (0, 5, 1)], dxfattribs=walls)
    msp.add_polyline2d([(0, 0), (10, 0), (10, 10)], close=True, dxfattribs=walls)
    ref = msp.add_blockref("DOOR", (20, 0), dxfattribs={"layer": "Walls", "rotation": 30})
    ref.add_auto_attribs({"NUMBER": "D1"})
    if version != "R12":
        msp.add_lwpolyline([(10, 10, 0, 0, 0.5), (40, 10), (40, 30)], format="xyseb", close=True,
                           dxfattribs=walls)
        msp.add_mtext("Line one\\PLine two", dxfattribs={"layer": "Notes", "char_height": 2})
        msp.add_ellipse((50, 50), major_axis=(10, 0), ratio=0.5, dxfattribs=walls)
        msp.add_spline([(0, 0), (10, 10), (20, 0), (30, 10)], dxfattribs=walls)
    doc.saveas(path)


def every(path):
    doc = ezdxf.new("R2018", units=4)
    doc.linetypes.add("KVDASH", [1.5, 1.0, -0.5], description="Dash __ __")
    doc.layers.add("Walls", color=1, linetype="KVDASH", lineweight=50)
    doc.layers.add("Hidden", color=3).off()
    doc.layers.add("Locked", color=4).lock()
    doc.styles.add("Notes", font="romans.shx")
    walls = {"layer": "Walls"}
    door = doc.blocks.new("DOOR", base_point=(1, 2))
    door.add_line((0, 0), (9, 0))
    door.add_circle((4, 4), 1)
    door.add_attdef("NUMBER", (0, 3), text="D0", dxfattribs={"height": 1.5})
    msp = doc.modelspace()
    msp.add_line((0.125, -3.5), (100.75, 0.3), dxfattribs=walls)
    msp.add_circle((70, 30), 8, dxfattribs=walls)
    msp.add_arc((20, 20), 5, 30, 200, dxfattribs={"layer": "Hidden"})
    msp.add_ellipse((50, 50), major_axis=(10, 5), ratio=0.5, start_param=0.5, end_param=2.5)
    msp.add_lwpolyline([(10, 10, 0.5, 1.0, 0.5), (40, 10, 0, 0, 0), (40, 30, 0, 0, 0)],
                       format="xyseb", close=True, dxfattribs=walls)
    msp.add_polyline2d([(0, 0), (10, 0), (10, 10)], dxfattribs={"layer": "Locked"})
    msp.add_polyline3d([(0, 0, 1), (5, 5, 2), (9, 1, 3)])
    msp.add_spline([(0, 0), (10, 10), (20, 0), (30, 10)], dxfattribs=walls)
    msp.add_point((3, 4))
    msp.add_text("\uac74\ubb3c \ud3c9\uba74\ub3c4 A-101", height=2.5,
                 dxfattribs={"style": "Notes", "rotation": 15}).set_placement((5, 50))
    msp.add_mtext("\ud55c\uae00 first\\Psecond", dxfattribs={"char_height": 2, "width": 30}) \
        .set_location((60, 80))
    msp.add_solid([(0, 0), (5, 0), (0, 5), (5, 5)], dxfattribs=walls)
    msp.add_ray((1, 1), (1, 0.5))
    msp.add_xline((2, 2), (0, 1))
    ref = msp.add_blockref("DOOR", (20, 0), dxfattribs={"rotation": 30, "xscale": 2, "yscale": 2})
    ref.add_auto_attribs({"NUMBER": "\ubb38-7"})
    grid = msp.add_blockref("DOOR", (120, 0), dxfattribs={"column_count": 3, "row_count": 2,
                                                           "column_spacing": 12, "row_spacing": 15})
    grid.add_auto_attribs({"NUMBER": "G-1"})
    msp.add_linear_dim(base=(0, 120), p1=(0, 100), p2=(30, 100)).render()
    # Its text inside the circle, where the import rebuilds the dimension from its points.
    msp.add_radius_dim(center=(70, 130), radius=8, angle=45, location=(73, 133)).render()
    msp.add_wipeout([(300, 0), (320, 0), (310, 10)])
    doc.add_xref_def("site.dxf", "SITE")
    msp.add_blockref("SITE", (400, 0))
    msp.add_spline(fit_points=[(0, 200), (10, 210), (20, 200), (30, 210)])
    solid = msp.add_hatch(color=5, dxfattribs=walls)
    solid.paths.add_polyline_path([(200, 0, 0), (220, 0, 1), (220, 20, 0), (200, 20, 0)])
    pattern = msp.add_hatch()
    pattern.set_pattern_fill("ANSI31", scale=2, angle=15)
    edges = pattern.paths.add_edge_path()
    edges.add_line((240, 0), (260, 0))
    edges.add_arc((250, 0), 10, 0, 180)
    doc.layout("Layout1").add_circle((50, 50), 10)
    doc.saveas(path)


def counts(doc):
    return collections.Counter(entity.dxftype() for entity in doc.modelspace())


def check(source, result):
    original = ezdxf.readfile(source)
    doc = ezdxf.readfile(result)
    auditor = doc.audit()
    if auditor.has_errors:
        for error in auditor.errors:
            print("audit error:", error)
        sys.exit(1)
    before, after = counts(original), counts(doc)
    differences = [f"{kind} {before[kind]} {after[kind]}"
                   for kind in sorted(set(before) | set(after)) if before[kind] != after[kind]]
    print("\n".join(differences) if differences else "ok")


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "every":
        every(sys.argv[2])
    else:
        check(sys.argv[2], sys.argv[3])
