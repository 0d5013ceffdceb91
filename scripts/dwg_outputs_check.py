#!/usr/bin/python3
"""Every output of each corpus DWG: does it succeed, and does it show what the window shows?

For each DWG of the corpus the drawing outputs probe (built beside the programs) writes the SVG
export, the PDF export and a print of the window's page setup (the print through a CUPS scheduler
of its own) and the review snapshot, which draws as the window does. Each picture is drawn
(rsvg-convert, pdftoppm, ImageMagick's convert), cropped to its ink and scaled to a common size;
then every output is set beside the window's picture of the same DWG, and, where the corpus has
the drawing as DXF too (ACadSharp__X.dwg beside ACadSharp__X.dxf or ACadSharp__X_ascii.dxf),
beside the same output of that twin. Ink is every pixel that differs from the paper (or the
snapshot's background); with a tolerance of 2 pixels, precision is the share of our ink near the
other's, recall the other way round, and F1 their harmonic mean.

Usage: dwg_outputs_check.py --build BUILD [--corpus FOLDER] [--out FOLDER] [DWG ...]
Prints one row per DWG and output: its outcome (or why it failed), F1 against the window and F1
against the twin's output; then how many of each output succeeded.
"""

import argparse
import subprocess
import sys
import tempfile
from pathlib import Path

OUTPUTS = ("svg", "pdf", "print", "snapshot")
TOLERANCE = 2
INK_THRESHOLD = 24
WHITE = 255
SNAPSHOT_BACKGROUND = 0x23
# Pictures are compared at this width (and the height their ink's box gives).
COMPARE_WIDTH = 400
PROBE_SECONDS = 1800
TOOL_SECONDS = 120


def run(argv, seconds=TOOL_SECONDS):
    return subprocess.run(argv, capture_output=True, text=True, timeout=seconds)


def read_pgm(path):
    """(width, height, bytes) of a binary PGM."""
    data = Path(path).read_bytes()
    fields = []
    at = 2
    while len(fields) < 3:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(int(data[at:end]))
        at = end
    width, height, _ = fields
    return width, height, data[at + 1:at + 1 + width * height]


def grey_picture(image, scratch, name):
    """The grey pixels of a PNG or PDF (first page at 72 dpi), or None."""
    pgm = Path(scratch) / (name + ".pgm")
    if str(image).endswith(".pdf"):
        result = run(["pdftoppm", "-gray", "-r", "72", "-singlefile", str(image), str(pgm)[:-4]])
    elif str(image).endswith(".svg"):
        png = Path(scratch) / (name + ".png")
        result = run(["rsvg-convert", "--width=1600", "-b", "white", "-o", str(png), str(image)])
        if result.returncode == 0:
            result = run(["convert", str(png), "-colorspace", "gray", "-depth", "8", str(pgm)])
    else:
        result = run(["convert", str(image), "-colorspace", "gray", "-depth", "8", str(pgm)])
    if result.returncode != 0 or not pgm.exists():
        return None
    return read_pgm(pgm)


def ink_of(picture, paper):
    """The picture's ink cropped to its box and scaled to COMPARE_WIDTH: a set of (x, y)."""
    width, height, grey = picture
    points = [(i % width, i // width) for i, v in enumerate(grey) if abs(v - paper) > INK_THRESHOLD]
    if not points:
        return set(), (COMPARE_WIDTH, 1)
    left = min(x for x, _ in points)
    right = max(x for x, _ in points)
    top = min(y for _, y in points)
    bottom = max(y for _, y in points)
    scale = (COMPARE_WIDTH - 1) / max(right - left, 1)
    size = (COMPARE_WIDTH, int((bottom - top) * scale) + 1)
    return {(int((x - left) * scale), int((y - top) * scale)) for x, y in points}, size


def f1(ours, theirs):
    if not ours or not theirs:
        return 0.0
    near = set()
    for x, y in theirs:
        for dy in range(-TOLERANCE, TOLERANCE + 1):
            for dx in range(-TOLERANCE, TOLERANCE + 1):
                near.add((x + dx, y + dy))
    precision = sum(1 for p in ours if p in near) / len(ours)
    near = set()
    for x, y in ours:
        for dy in range(-TOLERANCE, TOLERANCE + 1):
            for dx in range(-TOLERANCE, TOLERANCE + 1):
                near.add((x + dx, y + dy))
    recall = sum(1 for p in theirs if p in near) / len(theirs)
    return 0.0 if precision + recall == 0 else 2 * precision * recall / (precision + recall)


def probe(program, out, drawings):
    """{(drawing name, output): (ok, file or reason)} as the probe wrote them."""
    result = run([str(program), str(out)] + [str(d) for d in drawings], PROBE_SECONDS)
    if result.returncode != 0:
        sys.exit(f"the outputs probe failed: {result.stderr.strip()}")
    outcomes = {}
    for line in result.stdout.splitlines():
        parts = line.split(" ", 3)
        if len(parts) == 4 and parts[2] in ("ok", "failed"):
            outcomes[(parts[0], parts[1])] = (parts[2] == "ok", parts[3])
    return outcomes


def twin_of(dwg, corpus):
    stem = dwg.stem
    for name in (stem + ".dxf", stem + "_ascii.dxf"):
        candidate = corpus / "dxf" / name
        if candidate.exists():
            return candidate
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--corpus", default=str(Path(__file__).resolve().parent.parent.parent / "shared" / "corpus"))
    parser.add_argument("--out")
    parser.add_argument("drawings", nargs="*")
    args = parser.parse_args()
    corpus = Path(args.corpus)
    dwgs = [Path(d) for d in args.drawings] or sorted((corpus / "dwg").glob("*.dwg"))
    twins = {dwg.name: twin_of(dwg, corpus) for dwg in dwgs}
    program = Path(args.build) / "bin" / "drawing_outputs_probe"
    with tempfile.TemporaryDirectory(prefix="kv-dwg-outputs-") as scratch:
        out = Path(args.out or scratch)
        out.mkdir(parents=True, exist_ok=True)
        drawings = dwgs + [t for t in twins.values() if t]
        outcomes = probe(program, out, drawings)
        counts = {output: 0 for output in OUTPUTS}
        imported = 0
        print(f"{'drawing':<44} {'output':<9} {'outcome':<8} {'F1 window':>9} {'F1 twin':>8}  reason")
        for dwg in dwgs:
            ok, text = outcomes.get((dwg.name, "import"), (False, "no answer from the probe"))
            if not ok:
                print(f"{dwg.name:<44} {'import':<9} {'FAIL':<8} {'':>9} {'':>8}  {text}")
                continue
            imported += 1
            pictures = {}
            for output in OUTPUTS:
                done, where = outcomes.get((dwg.name, output), (False, "no answer"))
                if done:
                    picture = grey_picture(where, scratch, f"{dwg.name}.{output}")
                    paper = SNAPSHOT_BACKGROUND if output == "snapshot" else WHITE
                    pictures[output] = ink_of(picture, paper)[0] if picture else None
            twin = twins[dwg.name]
            for output in OUTPUTS:
                done, where = outcomes.get((dwg.name, output), (False, "no answer"))
                if not done:
                    print(f"{dwg.name:<44} {output:<9} {'FAIL':<8} {'':>9} {'':>8}  {where}")
                    continue
                counts[output] += 1
                ours = pictures.get(output)
                window = pictures.get("snapshot")
                against_window = f"{f1(ours, window):.3f}" if ours is not None and window is not None and output != "snapshot" else ""
                against_twin = ""
                if twin:
                    twin_done, twin_where = outcomes.get((twin.name, output), (False, ""))
                    if twin_done:
                        picture = grey_picture(twin_where, scratch, f"{twin.name}.{output}")
                        paper = SNAPSHOT_BACKGROUND if output == "snapshot" else WHITE
                        theirs = ink_of(picture, paper)[0] if picture else None
                        if ours is not None and theirs is not None:
                            against_twin = f"{f1(ours, theirs):.3f}"
                    else:
                        against_twin = "twin fails"
                print(f"{dwg.name:<44} {output:<9} {'ok':<8} {against_window:>9} {against_twin:>8}")
        print(f"{len(dwgs)} DWGs, {imported} imported; "
              + ", ".join(f"{output} {counts[output]}/{imported}" for output in OUTPUTS))


if __name__ == "__main__":
    main()
