"""Reads a PAT text with ezdxf's pattern parser and writes one line per family:
name, angle in degrees, base x, base y, offset x, offset y, then the dashes, blank-separated.

Usage: ezdxf_pattern_peer.py <in.pat> <out.txt>; exit code 3 when ezdxf is missing.
"""
import sys

try:
    from ezdxf.tools import pattern
except ImportError:
    sys.exit(3)


def main() -> None:
    with open(sys.argv[1], encoding="ascii") as source:
        parsed = pattern.parse(source.read())
    with open(sys.argv[2], "w", encoding="ascii") as out:
        for name, families in parsed.items():
            for angle, base, offset, dashes in families:
                values = [angle, *base, *offset, *dashes]
                out.write(" ".join([name] + [repr(float(v)) for v in values]) + "\n")


main()
