"""The outside peer of the LIN and PAT reader benchmarks: ezdxf reading the same text.

Run by the benchmark program under Debian's interpreter, which sees python3-ezdxf:
    /usr/bin/python3 ezdxf_lin_pat_peer.py lin LIN_FILE RESULT_FILE
    /usr/bin/python3 ezdxf_lin_pat_peer.py pat PAT_FILE RESULT_FILE
"lin" reads the file, pairs every header with its pattern line and compiles that line with
ezdxf.tools.complex_ltype.lin_compiler; "pat" reads the file and parses it with
ezdxf.tools.pattern.parse. The result file gets "items N" (definitions or patterns) and
"seconds S" lines (S per call, interpreter start-up excluded).
"""
import sys
import time

from ezdxf.tools import pattern
from ezdxf.tools.complex_ltype import lin_compiler


def time_lin(path):
    start = time.perf_counter()
    with open(path, encoding="utf-8") as source:
        text = source.read()
    definitions = 0
    pending = None
    for line in text.split("\n"):
        line = line.strip()
        if not line or line.startswith(";"):
            continue
        if line.startswith("*"):
            pending = line[1:].split(",", 1)[0]
        elif pending is not None:
            lin_compiler(line)
            definitions += 1
            pending = None
    return definitions, time.perf_counter() - start


def time_pat(path):
    with open(path, encoding="utf-8") as source:
        text = source.read()
    start = time.perf_counter()
    patterns = len(pattern.parse(text))
    return patterns, time.perf_counter() - start


def main() -> int:
    if len(sys.argv) >= 4 and sys.argv[1] in ("lin", "pat"):
        timer = time_lin if sys.argv[1] == "lin" else time_pat
        items, seconds = timer(sys.argv[2])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[3], "w", encoding="ascii") as out:
        out.write(f"items {items}\nseconds {seconds!r}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
