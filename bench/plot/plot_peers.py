"""The outside peers of the plot-style and plot preflight benchmarks.

Run by the benchmark program under Debian's interpreter, which sees python3-ezdxf and
python3-shapely:
    /usr/bin/python3 plot_peers.py ctb CTB_FILE RESULT_FILE
    /usr/bin/python3 plot_peers.py pairs STROKES_FILE DISTANCE MIN_OVERLAP RESULT_FILE
"ctb" times ezdxf's acadctb.load on a file our writer made and checks what it sees. "pairs"
builds a Shapely STRtree over the strokes (a line per stroke: x0 y0 x1 y1 entity) and finds the
pairs of different entities closer than DISTANCE whose projections overlap by at least
MIN_OVERLAP, the near pairs the preflight reports as merging. The result file gets "items N"
and "seconds S" lines (S per call, interpreter start-up excluded).
"""
import math
import sys
import time
import warnings

LOADS = 20


def time_ctb(path):
    from ezdxf.addons import acadctb

    start = time.perf_counter()
    for _ in range(LOADS):
        styles = acadctb.load(path)
    seconds = (time.perf_counter() - start) / LOADS
    if styles.get_lineweight(1) is None:
        raise SystemExit("ezdxf sees no lineweight for ACI 1")
    return 255, seconds


def read_strokes(path):
    strokes = []
    with open(path, encoding="ascii") as source:
        for line in source:
            x0, y0, x1, y1, entity = line.split()
            strokes.append((float(x0), float(y0), float(x1), float(y1), int(entity)))
    return strokes


def overlap_along(j, k):
    """Common length of k projected on j's segment."""
    dx, dy = j[2] - j[0], j[3] - j[1]
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    ta = (k[0] - j[0]) * ux + (k[1] - j[1]) * uy
    tb = (k[2] - j[0]) * ux + (k[3] - j[1]) * uy
    return min(max(ta, tb), length) - max(min(ta, tb), 0.0)


def time_pairs(path, distance, min_overlap):
    import shapely
    from shapely.geometry import LineString, box
    from shapely.strtree import STRtree

    strokes = read_strokes(path)
    lines = [LineString([(s[0], s[1]), (s[2], s[3])]) for s in strokes]
    start = time.perf_counter()
    if shapely.__version__.startswith("1."):
        # Shapely 1.8 returns indices only through its items; 2.x always does.
        warnings.simplefilter("ignore")
        tree = STRtree(lines, range(len(lines)))
        query = tree.query_items
    else:
        tree = STRtree(lines)
        query = tree.query
    pairs = 0
    for i, line in enumerate(lines):
        x0, y0, x1, y1 = line.bounds
        for j in query(box(x0 - distance, y0 - distance, x1 + distance, y1 + distance)):
            j = int(j)
            if j <= i or strokes[j][4] == strokes[i][4]:
                continue
            if line.distance(lines[j]) < distance and overlap_along(strokes[i], strokes[j]) >= min_overlap:
                pairs += 1
    return pairs, time.perf_counter() - start


def main() -> int:
    if len(sys.argv) >= 4 and sys.argv[1] == "ctb":
        items, seconds = time_ctb(sys.argv[2])
        result = sys.argv[3]
    elif len(sys.argv) >= 6 and sys.argv[1] == "pairs":
        items, seconds = time_pairs(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]))
        result = sys.argv[5]
    else:
        print(__doc__, file=sys.stderr)
        return 2
    with open(result, "w", encoding="ascii") as out:
        out.write(f"items {items}\nseconds {seconds!r}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
