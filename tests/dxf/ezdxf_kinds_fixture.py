"""Writes one small DXF drawing of a kind the import brings in as what it draws.

Usage: /usr/bin/python3 ezdxf_kinds_fixture.py OUT_FOLDER KIND

Writes OUT_FOLDER/KIND.dxf (and what the drawing refers to beside it). Exits with 3 when ezdxf
cannot be imported, so the caller can skip, and with 2 for a kind it does not know.
"""

import os
import struct
import sys
import zlib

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


def shx_shape_file(shapes):
    """A shape file of (code, name, definition bytes) in the SHX layout."""
    def u16(value):
        return bytes((value & 0xFF, value >> 8))
    bodies = [name.encode() + b"\0" + bytes(definition) for _, name, definition in shapes]
    index = b"".join(u16(code) + u16(len(body)) for (code, _, _), body in zip(shapes, bodies))
    return (b"AutoCAD-86 shapes 1.0\r\n\x1a" + u16(0) + u16(0) + u16(len(shapes)) + index +
            b"".join(bodies))


def shapes(doc):
    """SHAPE BOX, a unit square from shapes.shx beside the drawing, at size 3 turned 90 degrees;
    SHAPE GONE, which the file does not define, and SHAPE BAD, whose definition pops a position
    it never pushed."""
    doc.styles.add_shx("shapes.shx")
    folder = os.path.dirname(OUT_PATH)
    with open(os.path.join(folder, "shapes.shx"), "wb") as out:
        out.write(shx_shape_file([(1, "BOX", [0x10, 0x14, 0x18, 0x1C, 0]), (2, "BAD", [6, 0])]))
    msp = doc.modelspace()
    msp.add_shape("box", (1, 2), 3, dxfattribs={"rotation": 90})
    msp.add_shape("GONE", (5, 6), 1)
    msp.add_shape("BAD", (7, 8), 1)


def helix(doc):
    """A HELIX of two turns of radius 2 about (5, 5), climbing 1 a turn."""
    from ezdxf.math import global_bspline_interpolation
    from ezdxf.render import forms
    points = [(p.x + 5, p.y + 5, p.z) for p in forms.helix(radius=2, pitch=1, turns=2,
                                                            resolution=16)]
    entity = doc.modelspace().new_entity("HELIX", {
        "axis_base_point": (5, 5, 0), "start_point": (7, 5, 0), "axis_vector": (0, 0, 1),
        "radius": 2, "turns": 2, "turn_height": 1})
    entity.apply_construction_tool(global_bspline_interpolation(points, degree=3))


def png(width, height):
    """A grey PNG of the size, written without an imaging library."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    rows = b"".join(b"\0" + b"\x80" * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) +
            chunk(b"IEND", b""))


def images(doc):
    """Three images of a 4 x 3 picture beside the drawing, named as a Windows relative path: one
    upright, one turned a quarter, one clipped to a triangle; then one of a picture the drawing
    names by a Windows absolute path and one of a picture named up out of the drawing's folder,
    where a file of that name lies: neither is beside the drawing."""
    folder = os.path.dirname(OUT_PATH)
    with open(os.path.join(folder, "picture.png"), "wb") as out:
        out.write(png(4, 3))
    with open(os.path.join(os.path.dirname(folder), "secret.png"), "wb") as out:
        out.write(png(4, 3))
    msp = doc.modelspace()
    picture = doc.add_image_def(".\\picture.png", (4, 3))
    msp.add_image(picture, (10, 20), (8, 6))
    msp.add_image(picture, (30, 20), (8, 6), rotation=90)
    clipped = msp.add_image(picture, (50, 20), (8, 6))
    clipped.set_boundary_path([(-0.5, -0.5), (3.5, -0.5), (-0.5, 2.5)])
    absent = doc.add_image_def("D:\\elsewhere\\absent.png", (4, 3))
    msp.add_image(absent, (70, 20), (8, 6))
    above = doc.add_image_def("..\\secret.png", (4, 3))
    msp.add_image(above, (90, 20), (8, 6))


KINDS = {
    "rays": (rays, 1),
    "meshes": (meshes, 4),
    "tolerance": (tolerance, 4),
    "shapes": (shapes, 4),
    "helix": (helix, 4),
    "images": (images, 4),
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
