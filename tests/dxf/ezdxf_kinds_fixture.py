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


def meshes(doc):
    """A polyface mesh of two squares whose shared edge one face hides, a 3 x 2 polygon mesh
    closed in its M direction, and a MESH of a square and a triangle at subdivision level 1."""
    msp = doc.modelspace()
    polyface = msp.add_polyface()
    polyface.append_faces([[(0, 0, 0), (1, 0, 0), (1, 1, 1), (0, 1, 1)],
                           [(1, 0, 0), (2, 0, 0), (2, 1, 1), (1, 1, 1)]])
    polyface.optimize()
    faces = list(polyface.faces())
    # The second face hides its edge from its fourth corner back to its first: x = 1.
    faces[1][-1].dxf.vtx3 = -abs(faces[1][-1].dxf.vtx3)
    polymesh = msp.add_polymesh(size=(3, 2))
    polymesh.close(m_close=True, n_close=False)
    for m in range(3):
        for n in range(2):
            polymesh.set_mesh_vertex((m, n), (10 + n * 2 + m % 2, m * 3, m))
    mesh = msp.add_mesh(dxfattribs={"subdivision_levels": 1})
    with mesh.edit_data() as data:
        data.vertices = [(20, 0, 0), (22, 0, 0), (22, 2, 0), (20, 2, 0), (24, 0, 1)]
        data.faces = [[0, 1, 2, 3], [1, 4, 2]]


def tolerance(doc):
    """A feature control frame of two rows, the first of three boxes, on a style of 2.5 text
    and 0.5 gap, turned by a quarter turn."""
    doc.dimstyles.new("FRAME", dxfattribs={"dimtxt": 2.5, "dimgap": 0.5})
    doc.modelspace().new_entity("TOLERANCE", {
        "insert": (10, 20, 0), "dimstyle": "FRAME", "extrusion": (0, 0, 1),
        "x_axis_vector": (0, 1, 0), "content": "{\\Fgdt;j}%%v0.05%%vA^JB%%v"})


KINDS = {
    "rays": (rays, 1),
    "meshes": (meshes, 4),
    "tolerance": (tolerance, 4),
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
