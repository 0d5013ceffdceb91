"""The console run's outside DXF: ezdxf writes the plan and later checks what the run saved.

Usage: /usr/bin/python3 ezdxf_plan.py write FOLDER   writes FOLDER/plan.dxf
       /usr/bin/python3 ezdxf_plan.py check FILE     audits FILE and prints what it holds

check prints one line per model-space entity ("TYPE layer" and, for lines, their end points)
and "layer Walls red" when the layer is red by ACI 1 or by true colour. Exits with 3 when ezdxf cannot be imported, so the caller can skip;
with 1 when the audit finds errors.
"""

import os
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)


def write(folder):
    doc = ezdxf.new("R2010", units=4)  # millimetres
    doc.layers.add("Walls", color=1)
    msp = doc.modelspace()
    walls = {"layer": "Walls"}
    msp.add_line((0, 0), (100, 0), dxfattribs=walls)
    msp.add_line((100, 0), (100, 60), dxfattribs=walls)
    msp.add_lwpolyline([(10, 10), (40, 10), (40, 30), (10, 30)], close=True, dxfattribs=walls)
    msp.add_circle((70, 30), 8, dxfattribs=walls)
    msp.add_text("A-101", height=2.5, dxfattribs=walls).set_placement((5, 50))
    door = doc.blocks.new("DOOR")
    door.add_line((0, 0), (9, 0))
    door.add_arc((0, 0), 9, 0, 90)
    msp.add_blockref("DOOR", (20, 0), dxfattribs=walls)
    doc.saveas(os.path.join(folder, "plan.dxf"))


def check(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    if auditor.has_errors:
        for error in auditor.errors:
            print("audit error:", error)
        sys.exit(1)
    for entity in doc.modelspace():
        line = f"{entity.dxftype()} {entity.dxf.layer}"
        if entity.dxftype() == "LINE":
            start, end = entity.dxf.start, entity.dxf.end
            line += f" {start.x:g},{start.y:g} {end.x:g},{end.y:g}"
        print(line)
    if "Walls" in doc.layers:
        walls = doc.layers.get("Walls")
        if walls.color == 1 or walls.rgb == (255, 0, 0):
            print("layer Walls red")


if __name__ == "__main__":
    write(sys.argv[2]) if sys.argv[1] == "write" else check(sys.argv[2])
