"""Writes one small drawing of the given DXF version twice: as ASCII and as binary DXF.

Usage: /usr/bin/python3 ezdxf_binary_twins.py OUT_FOLDER VERSION

Writes OUT_FOLDER/ascii.dxf and OUT_FOLDER/binary.dxf. R12 writes one-byte group codes, later
versions two-byte codes. Exits with 3 when ezdxf cannot be imported, so the caller can skip.
"""

import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)


def drawing(version):
    """Lines, arcs and a circle on a coloured layer, a text outside ASCII, a block with an
    attribute, extended data of every type and, after R12, a light polyline with a bulge, an
    MTEXT and a solid hatch."""
    doc = ezdxf.new(version)
    doc.layers.add("WALLS", color=3)
    doc.appids.add("KVTEST")
    msp = doc.modelspace()
    line = msp.add_line((0, 0), (10.5, 3.25), dxfattribs={"layer": "WALLS"})
    line.set_xdata("KVTEST", [(1000, "note"), (1040, 2.5), (1070, -7), (1071, 123456),
                              (1004, b"\x00\xab\xff")])
    msp.add_circle((5, 5), 1 / 3)
    msp.add_arc((0, 0), 2, 30, 120, dxfattribs={"color": 1})
    msp.add_text("\u00d845,6 caf\u00e9", dxfattribs={"height": 2.5, "insert": (1, 2)})
    block = doc.blocks.new("MARK")
    block.add_line((0, 0), (1, 1))
    block.add_attdef("TAG", (0, 0), dxfattribs={"height": 0.5})
    msp.add_blockref("MARK", (20, 0), dxfattribs={"xscale": 2}).add_auto_attribs({"TAG": "v1"})
    if version == "R12":
        msp.add_polyline2d([(0, 0), (4, 0), (4, 4)], close=True)
    else:
        msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (4, 0, 0, 0, 0), (4, 4, 0, 0, 0)],
                           format="xyseb", close=True)
        msp.add_mtext("line one\\Pline two", dxfattribs={"char_height": 1.25})
        hatch = msp.add_hatch(color=5)
        hatch.paths.add_polyline_path([(30, 0), (34, 0), (34, 3)], is_closed=True)
    return doc


def main():
    folder, version = sys.argv[1], sys.argv[2]
    doc = drawing(version)
    doc.saveas(f"{folder}/ascii.dxf")
    doc.saveas(f"{folder}/binary.dxf", fmt="bin")


if __name__ == "__main__":
    main()
