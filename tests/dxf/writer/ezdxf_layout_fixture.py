#!/usr/bin/env python3
"""Writes a drawing of several paper-space layouts with ezdxf.

Usage: ezdxf_layout_fixture.py OUTPUT.dxf
Millimetres. Model space holds a LINE; "Layout1" a LINE, "Sheet2" a CIRCLE and a LINE, and "Empty sheet"
nothing. Sheet2's tab comes first. Exits 3 when ezdxf does not import.
"""
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)


def main():
    doc = ezdxf.new("R2010", units=4)
    doc.modelspace().add_line((0, 0), (10, 0))
    doc.layouts.get("Layout1").add_line((0, 0), (5, 5))
    sheet = doc.layouts.new("Sheet2")
    sheet.add_circle((1, 1), 2)
    sheet.add_line((1, 1), (3, 1))
    doc.layouts.new("Empty sheet")
    doc.layouts.get("Layout1").dxf.taborder = 2
    sheet.dxf.taborder = 1
    doc.saveas(sys.argv[1])


if __name__ == "__main__":
    main()
