"""The outside peer of the review archive benchmark: Python's csv module reading a manifest and
validating every row by the rules the archive's reader applies.

    /usr/bin/python3 review_archive_peer.py MANIFEST RESULT_FILE

The result file gets "items N" (valid rows) and "seconds S" (one read, interpreter start-up
excluded)."""
import calendar
import csv
import math
import re
import sys
import time

REQUIRED = ("capture_id", "utc_time", "source_drawing", "entity_id", "min_x", "min_y", "max_x",
            "max_y", "width_px", "height_px", "image")
DIGITS = re.compile(r"[0-9]+\Z")
SECONDS = re.compile(r"-?[0-9]+\Z")
STAMP = re.compile(r"([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})Z")
U64 = 2 ** 64 - 1
I64 = 2 ** 63


def digits(text, limit):
    if not DIGITS.match(text):
        return None
    value = int(text)
    return value if value <= limit else None


def utc_time(text):
    stamp = STAMP.match(text)
    if stamp:
        year, month, day, hour, minute, second = (int(part) for part in stamp.groups())
        if not (1 <= month <= 12 and 1 <= day <= calendar.monthrange(year, month)[1]
                and hour <= 23 and minute <= 59 and second <= 60):
            return None
        seconds = calendar.timegm((year, month, day, hour, minute, second))
        return seconds if seconds >= 0 else None
    if SECONDS.match(text):
        value = int(text)
        return value if -I64 <= value < I64 else None
    return None


def coordinate(text):
    if text != text.rstrip() or not text.strip():
        return None
    try:
        value = float(text)
    except ValueError:
        return None
    return value if math.isfinite(value) else None


def read(path):
    rows = []
    invalid = 0
    with open(path, newline="", encoding="utf-8") as source:
        reader = csv.reader(source)
        header = next(reader)
        column = {}
        for index, name in enumerate(header):
            column.setdefault(name, index)
        if any(name not in column for name in REQUIRED):
            return rows, 1
        revision = column.get("geometry_revision")
        for fields in reader:
            if not fields:
                continue

            def field(name):
                index = column[name]
                return fields[index] if index < len(fields) else ""
            capture = digits(field("capture_id"), U64)
            when = utc_time(field("utc_time"))
            entity = digits(field("entity_id"), U64)
            box = [coordinate(field(name)) for name in ("min_x", "min_y", "max_x", "max_y")]
            width = digits(field("width_px"), 0xFFFFFFFF)
            height = digits(field("height_px"), 0xFFFFFFFF)
            stamp = 0
            if revision is not None and revision < len(fields) and fields[revision]:
                stamp = digits(fields[revision], U64)
            if (not capture or when is None or not entity or None in box or width is None
                    or height is None or stamp is None or box[2] < box[0] or box[3] < box[1]
                    or not field("image")):
                invalid += 1
                continue
            rows.append((capture, when, field("source_drawing"), entity, *box, width, height,
                         field("image"), stamp))
    return rows, invalid


def main():
    path, result = sys.argv[1], sys.argv[2]
    start = time.perf_counter()
    rows, invalid = read(path)
    seconds = time.perf_counter() - start
    with open(result, "w", encoding="ascii") as out:
        out.write("items %d\nseconds %.9f\n" % (len(rows), seconds))
    return 0 if invalid == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
