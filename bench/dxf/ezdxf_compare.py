"""Loads a DXF file with ezdxf and prints MB/s and peak memory, for comparison with the DXF
benchmarks.

Run with Debian's interpreter, which sees python3-ezdxf:
    build/rel/bench/dxf/dxf_parse_bench --write-dxf=/tmp/generated.dxf
    /usr/bin/python3 bench/dxf/ezdxf_compare.py /tmp/generated.dxf
With a second argument, as the parse and import benchmarks run it, the script also writes "items N",
"seconds S" and "peak_bytes B" lines (the model-space entities, the seconds of ezdxf.readfile
and the peak resident memory) to that result file.
"""
import os
import resource
import sys
import time

import ezdxf


def main() -> int:
    if len(sys.argv) not in (2, 3):
        print("usage: ezdxf_compare.py FILE.dxf [RESULT_FILE]", file=sys.stderr)
        return 2
    path = sys.argv[1]
    size = os.path.getsize(path)
    start = time.perf_counter()
    doc = ezdxf.readfile(path)
    seconds = time.perf_counter() - start
    entities = len(doc.modelspace())
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    print(f"ezdxf {ezdxf.__version__}: {entities} entities, {size / 2**20:.1f} MB in {seconds:.2f} s"
          f" = {size / 2**20 / seconds:.2f} MB/s, peak RSS {peak / 2**20:.0f} MB"
          f" ({peak / size:.2f} x file size)")
    if len(sys.argv) == 3:
        with open(sys.argv[2], "w", encoding="ascii") as result:
            result.write(f"items {entities}\nseconds {seconds!r}\npeak_bytes {peak}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
