"""The outside peer of the typed hatch edit benchmark: ezdxf setting a pattern on many hatches.

Run by the benchmark program under Debian's interpreter, which sees python3-ezdxf:
    /usr/bin/python3 ezdxf_hatch_edit_peer.py COUNT RESULT_FILE
It builds COUNT hatches in memory, each over a unit square beside the last, and times one
pass of set_pattern_fill("ANSI31", scale=2, angle=45) over all of them. The result file gets
"items N" and "seconds S" lines (S per pass, interpreter start-up and building excluded).
"""
import sys
import time

import ezdxf


def main():
    count = int(sys.argv[1])
    doc = ezdxf.new("R2018")
    msp = doc.modelspace()
    hatches = []
    for i in range(count):
        hatch = msp.add_hatch()
        x = 2.0 * i
        hatch.paths.add_polyline_path([(x, 0), (x + 1, 0), (x + 1, 1), (x, 1)], is_closed=True)
        hatches.append(hatch)
    start = time.perf_counter()
    for hatch in hatches:
        hatch.set_pattern_fill("ANSI31", scale=2, angle=45)
    seconds = time.perf_counter() - start
    if any(h.dxf.pattern_name != "ANSI31" or h.dxf.pattern_scale != 2 for h in hatches):
        sys.exit("pattern not set")
    with open(sys.argv[2], "w", encoding="ascii") as result:
        result.write("items %d\nseconds %.9f\n" % (count, seconds))


main()
