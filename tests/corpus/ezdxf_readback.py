"""Reads a saved DXF back with ezdxf: its audit and how many model-space entities it shows.

Usage: /usr/bin/python3 ezdxf_readback.py FILE.dxf

Prints one JSON object: {"entities": N, "errors": [first messages], "error_count": E} or
{"unreadable": message}. An INSERT counts the entities of its block, nested blocks expanded once
per placement and ATTRIBs left out, the way the program counts the visible content of a drawing.
Exits 3 when ezdxf cannot be imported.
"""

import json
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)

# A few messages say what is wrong; a broken file can have thousands.
MAX_MESSAGES = 3


def visible_count(doc, layout, memo, in_progress):
    count = 0
    for entity in layout:
        if entity.dxftype() != "INSERT":
            count += 1
            continue
        name = entity.dxf.name
        if name in memo:
            count += memo[name]
            continue
        block = doc.blocks.get(name)
        if block is None or name in in_progress:
            continue  # a missing block or a cycle shows nothing
        in_progress.add(name)
        memo[name] = visible_count(doc, block, memo, in_progress)
        in_progress.discard(name)
        count += memo[name]
    return count


def main():
    try:
        doc = ezdxf.readfile(sys.argv[1])
    except Exception as failure:  # ezdxf raises several types for unreadable files
        print(json.dumps({"unreadable": f"{type(failure).__name__}: {failure}"}))
        return
    # Counted before the audit, which may delete what it cannot repair.
    entities = visible_count(doc, doc.modelspace(), {}, set())
    auditor = doc.audit()
    messages = [str(error.message) for error in auditor.errors[:MAX_MESSAGES]]
    print(json.dumps({
        "entities": entities,
        "errors": messages,
        "error_count": len(auditor.errors),
    }))


if __name__ == "__main__":
    main()
