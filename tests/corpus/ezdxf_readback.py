"""Reads DXF files with ezdxf: what each holds (dxf_contents), how many model-space entities it
shows and, for the first saved file, its audit.

Usage: /usr/bin/python3 ezdxf_readback.py [--source SOURCE] [SAVED.dxf ...]   (one file at least)

Prints one JSON object: {"source": R or null, "saved": [R, ...]} in the order named, where R is
{"entities": N, "contents": {...}} (the first saved file's also with "errors": [first messages]
and "error_count": E) or {"unreadable": message}. The source, a drawing of another program, is
read as it is, and with ezdxf's recover mode where that fails; saved files are read as they are
only. None gets the arrow blocks ezdxf adds to the R13 and R14 files it upgrades. An
INSERT counts the entities of its block, nested blocks expanded once per placement and ATTRIBs
left out, the way the program counts the visible content of a drawing. Exits 3 when ezdxf
cannot be imported, 2 on bad arguments.
"""

import json
import pathlib
import sys

try:
    import ezdxf
    from ezdxf import recover
except ImportError:
    sys.exit(3)

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
sys.dont_write_bytecode = True  # no cache folder in the source tree
import dxf_contents  # noqa: E402

# A few messages say what is wrong; a broken file can have thousands.
MAX_MESSAGES = 3

# ezdxf upgrades an R13 or R14 file as it reads it and adds every standard arrow block then; the
# drawings are counted as their files hold them.
ezdxf.document.Drawing.create_all_arrow_blocks = lambda doc: None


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


def load(path, recovering):
    try:
        return ezdxf.readfile(path)
    except Exception:  # ezdxf raises several types for unreadable files
        if not recovering:
            raise
    # Its audit may remove what it cannot repair: only a file ezdxf cannot read as it is
    # goes this way.
    return recover.readfile(path)[0]


def read(path, audited, recovering):
    try:
        doc = load(path, recovering)
    except Exception as failure:  # ezdxf raises several types for unreadable files
        return {"unreadable": f"{type(failure).__name__}: {failure}"}
    # Counted before the audit, which may delete what it cannot repair.
    found = {"entities": visible_count(doc, doc.modelspace(), {}, set()),
             "contents": dxf_contents.contents(doc)}
    if audited:
        auditor = doc.audit()
        found["errors"] = [str(error.message) for error in auditor.errors[:MAX_MESSAGES]]
        found["error_count"] = len(auditor.errors)
    return found


def main():
    arguments = sys.argv[1:]
    source = None
    if arguments[:1] == ["--source"]:
        if len(arguments) < 2:
            return 2
        source = read(arguments[1], False, True)
        arguments = arguments[2:]
    elif not arguments:
        return 2
    saved = [read(path, index == 0, False) for index, path in enumerate(arguments)]
    print(json.dumps({"source": source, "saved": saved}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
