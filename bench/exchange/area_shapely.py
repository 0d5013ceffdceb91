"""The outside peer of the area benchmark: Shapely's polygonize of the same segments, with areas.

Run by the benchmark program under Debian's interpreter, which sees python3-shapely:
    /usr/bin/python3 area_shapely.py SEGMENT_FILE OUR_TOTAL_AREA RESULT_FILE
SEGMENT_FILE holds little-endian f64 x0, y0, x1, y1 per segment. Times building the lines,
polygonizing them and summing the polygon areas, and fails unless the total equals ours within
1e-9 relative. The result file gets "items N" (the polygon count) and "seconds S" lines.
"""
import struct
import sys
import time

from shapely.geometry import LineString
from shapely.ops import polygonize

TOLERANCE = 1e-9


def main() -> int:
    if len(sys.argv) != 4:
        print("usage: area_shapely.py SEGMENT_FILE OUR_TOTAL_AREA RESULT_FILE", file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as segment_file:
        data = segment_file.read()
    values = struct.unpack("<%dd" % (len(data) // 8), data)
    started = time.perf_counter()
    lines = [LineString([(values[i], values[i + 1]), (values[i + 2], values[i + 3])])
             for i in range(0, len(values), 4)]
    polygons = list(polygonize(lines))
    area = sum(polygon.area for polygon in polygons)
    seconds = time.perf_counter() - started
    ours = float(sys.argv[2])
    if abs(area - ours) > TOLERANCE * abs(ours):
        print("total area %.17g differs from ours %.17g" % (area, ours), file=sys.stderr)
        return 1
    with open(sys.argv[3], "w", encoding="ascii") as result:
        result.write("items %d\nseconds %.9f\n" % (len(polygons), seconds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
