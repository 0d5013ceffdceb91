"""The outside peer of the leak benchmark: the same explicit diffusion in numpy.

Run by the benchmark program under Debian's interpreter, which sees python3-numpy:
    /usr/bin/python3 leak_numpy.py GRID_FILE RESULT_FILE
GRID_FILE holds little-endian u32 nx, ny, iterations and source cell index, then nx*ny bytes of
open right links, nx*ny bytes of open up links (row-major, 1 open, 0 blocked) and nx*ny f64 masses
that our diffusion left. Times the diffusion of 100.0 from the source cell over the iterations
and fails unless every mass equals ours within 1e-9. The result file gets "items N" (cell updates)
and "seconds S" lines.
"""
import struct
import sys
import time

import numpy as np

LINK_COEFFICIENT = 0.22
TOLERANCE = 1e-9


def main() -> int:
    if len(sys.argv) != 3:
        print("usage: leak_numpy.py GRID_FILE RESULT_FILE", file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as grid_file:
        data = grid_file.read()
    nx, ny, iterations, source = struct.unpack_from("<4I", data, 0)
    cells = nx * ny
    offset = 16
    right_open = np.frombuffer(data, np.uint8, cells, offset).reshape(ny, nx)
    offset += cells
    up_open = np.frombuffer(data, np.uint8, cells, offset).reshape(ny, nx)
    offset += cells
    ours = np.frombuffer(data, "<f8", cells, offset).reshape(ny, nx)

    right = LINK_COEFFICIENT * right_open[:, :-1].astype(np.float64)
    up = LINK_COEFFICIENT * up_open[:-1, :].astype(np.float64)
    mass = np.zeros((ny, nx))
    mass.flat[source] = 100.0
    change = np.empty_like(mass)

    start = time.perf_counter()
    for _ in range(iterations):
        flux_right = right * (mass[:, :-1] - mass[:, 1:])
        flux_up = up * (mass[:-1, :] - mass[1:, :])
        change.fill(0.0)
        change[:, :-1] -= flux_right
        change[:, 1:] += flux_right
        change[:-1, :] -= flux_up
        change[1:, :] += flux_up
        mass += change
    seconds = time.perf_counter() - start

    difference = float(np.max(np.abs(mass - ours)))
    if difference > TOLERANCE:
        print(f"numpy masses differ from ours by {difference}", file=sys.stderr)
        return 1
    with open(sys.argv[2], "w", encoding="ascii") as result:
        result.write(f"items {cells * iterations}\nseconds {seconds!r}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
