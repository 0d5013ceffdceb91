"""Drawings ezdxf writes in every DXF version, and the check of what came back from a DWG round.

Usage: /usr/bin/python3 ezdxf_versions.py write VERSION FILE   writes a mixed drawing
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
    else:
        check(sys.argv[2], sys.argv[3])
