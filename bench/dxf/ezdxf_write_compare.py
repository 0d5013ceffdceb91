"""Loads a DXF file with ezdxf (untimed) and times ezdxf's saveas of it, for comparison with
dxf_write_bench.

Run with Debian's interpreter, which sees python3-ezdxf:
    build/release/bench/dxf/dxf_write_bench --write-dxf=/tmp/written.dxf
    /usr/bin/python3 bench/dxf/ezdxf_write_compare.py /tmp/written.dxf
"""
import os
import resource
import sys
import tempfile
import time

import ezdxf


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: ezdxf_write_compare.py FILE.dxf", file=sys.stderr)
        return 2
    doc = ezdxf.readfile(sys.argv[1])
    entities = len(doc.modelspace())
    with tempfile.TemporaryDirectory() as folder:
        target = os.path.join(folder, "saved.dxf")
        start = time.perf_counter()
        doc.saveas(target)
        seconds = time.perf_counter() - start
        size = os.path.getsize(target)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    print(f"ezdxf {ezdxf.__version__} saveas: {entities} entities, {size / 2**20:.1f} MB in"
          f" {seconds:.2f} s = {size / 2**20 / seconds:.2f} MB/s,"
          f" {entities / seconds:.0f} entities/s, peak RSS {peak / 2**20:.0f} MB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
