#!/usr/bin/env python3
"""Reads a DXF file with ezdxf, audits it and lists the entity types of every block.

Usage: ezdxf_audit.py DRAWING.dxf OUTPUT.txt
Output lines: "BLOCK<tab>name<tab>type type ..." per block (model space as *Model_Space),
"LAYOUT<tab>name<tab>tab order<tab>type type ..." per layout in tab order,
"UNITS<tab>$INSUNITS<tab>$MEASUREMENT" as ezdxf reads them (-1 when absent), then
"ERROR<tab>message" per audit error and "FIX<tab>message" per repair the audit made. Exits 3
when ezdxf does not import.
"""
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)


def main():
    doc = ezdxf.readfile(sys.argv[1])
    lines = []
    for block in doc.blocks:
        types = " ".join(entity.dxftype() for entity in block)
        lines.append("BLOCK\t%s\t%s" % (block.name, types))
    for layout in sorted(doc.layouts, key=lambda layout: layout.dxf.taborder):
        types = " ".join(entity.dxftype() for entity in layout)
        lines.append("LAYOUT\t%s\t%d\t%s" % (layout.name, layout.dxf.taborder, types))
    lines.append("UNITS\t%d\t%d" % (doc.header.get("$INSUNITS", -1),
                                      doc.header.get("$MEASUREMENT", -1)))
    auditor = doc.audit()
    for error in auditor.errors:
        lines.append("ERROR\t%s" % error.message)
    for fix in auditor.fixes:
        lines.append("FIX\t%s" % fix.message)
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
