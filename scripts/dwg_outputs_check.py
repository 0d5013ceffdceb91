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

A print may turn a landscape page onto portrait paper: it is set beside the window in the quarter
turn that matches best. An output may also differ from the window where the window frames what
the page does not (a ray reaches the edge of each): the twin's own F1 against its window tells
what the DWG road adds to that.

Usage: dwg_outputs_check.py --build BUILD [--corpus FOLDER] [--out FOLDER] [DWG ...]
Prints one row per DWG and output: its outcome (or why it failed), F1 against the window, F1
against the twin's output and the twin's output's F1 against the twin's window; then how many
of each output succeeded.
"""

import argparse
import os
import shutil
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


def ink_of(picture, paper, turns=0, crop=True):
    """The picture's ink, turned a quarter clockwise `turns` times, cropped to its box (or kept
    on its whole page) and scaled to COMPARE_WIDTH: a set of (x, y)."""
    width, height, grey = picture
    points = [(i % width, i // width) for i, v in enumerate(grey) if abs(v - paper) > INK_THRESHOLD]
    for _ in range(turns % 4):
        points = [(height - 1 - y, x) for x, y in points]
        width, height = height, width
    if not points:
        return set()
    left, right, top = (min(x for x, _ in points), max(x for x, _ in points),
                        min(y for _, y in points)) if crop else (0, width - 1, 0)
    scale = (COMPARE_WIDTH - 1) / max(right - left, 1)
    return {(int((x - left) * scale), int((y - top) * scale)) for x, y in points}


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


def pictures_of(name, outcomes, scratch):
    """{output: the picture's grey pixels} of what the probe wrote of one drawing."""
    pictures = {}
    for output in OUTPUTS:
        done, where = outcomes.get((name, output), (False, ""))
        if done:
            pictures[output] = grey_picture(where, scratch, f"{name}.{output}")
    return pictures


def paper_of(output):
    return SNAPSHOT_BACKGROUND if output == "snapshot" else WHITE


def likeness(pictures, output, others, other_output):
    """F1 of one output against another picture, as text. Two PDF pages of one size are set on
    each other whole; otherwise each is cropped to its ink (a window frames a small drawing more
    widely than its size asks), and a print, which may turn a landscape page onto portrait
    paper, is taken in the quarter turn that matches best."""
    ours = pictures.get(output)
    theirs = others.get(other_output)
    if ours is None or theirs is None:
        return ""
    if output == other_output and output in ("pdf", "print") and ours[:2] == theirs[:2]:
        whole = f1(ink_of(ours, paper_of(output), crop=False),
                   ink_of(theirs, paper_of(other_output), crop=False))
        return f"{whole:.3f}"
    target = ink_of(theirs, paper_of(other_output))
    turns = (0, 1, 3) if output == "print" and other_output != "print" else (0,)
    return f"{max(f1(ink_of(ours, paper_of(output), t), target) for t in turns):.3f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    beside = Path(__file__).resolve().parent.parent.parent / "shared" / "corpus"
    parser.add_argument("--corpus", default=os.environ.get("KV_CORPUS_DIR") or str(beside),
                        help="the corpus folder (dwg/ and dxf/): $KV_CORPUS_DIR, else shared/corpus "
                             "beside the checkout, as scripts/corpus_check.sh takes it")
    parser.add_argument("--out")
    parser.add_argument("drawings", nargs="*")
    args = parser.parse_args()
    corpus = Path(args.corpus)
    if not corpus.is_dir():
        sys.exit(f"the corpus folder {corpus} does not exist (set KV_CORPUS_DIR)")
    dwgs = [Path(d) for d in args.drawings] or sorted((corpus / "dwg").glob("*.dwg"))
    twins = {dwg.name: twin_of(dwg, corpus) for dwg in dwgs}
    program = Path(args.build) / "bin" / "drawing_outputs_probe"
    with tempfile.TemporaryDirectory(prefix="kv-dwg-outputs-") as scratch:
        out = Path(args.out or scratch)
        out.mkdir(parents=True, exist_ok=True)
        # An import keeps its version snapshot beside the drawing it opened: the probe opens
        # copies, so that the corpus stays as it is.
        copies = Path(scratch) / "drawings"
        copies.mkdir()
        drawings = []
        for drawing in dwgs + [t for t in twins.values() if t]:
            drawings.append(copies / drawing.name)
            shutil.copyfile(drawing, drawings[-1])
        outcomes = probe(program, out, drawings)
        counts = {output: 0 for output in OUTPUTS}
        imported = 0
        print(f"{'drawing':<44} {'output':<9} {'outcome':<8} {'F1 window':>9} {'F1 twin':>8} "
              f"{'twin F1 window':>14}  reason")
        for dwg in dwgs:
            ok, text = outcomes.get((dwg.name, "import"), (False, "no answer from the probe"))
            if not ok:
                print(f"{dwg.name:<44} {'import':<9} {'FAIL':<8} {'':>9} {'':>8} {'':>14}  {text}")
                continue
            imported += 1
            pictures = pictures_of(dwg.name, outcomes, scratch)
            twin = twins[dwg.name]
            twin_pictures = pictures_of(twin.name, outcomes, scratch) if twin else {}
            for output in OUTPUTS:
                done, where = outcomes.get((dwg.name, output), (False, "no answer"))
                if not done:
                    print(f"{dwg.name:<44} {output:<9} {'FAIL':<8} {'':>9} {'':>8} {'':>14}  {where}")
                    continue
                counts[output] += 1
                window = likeness(pictures, output, pictures, "snapshot") if output != "snapshot" else ""
                against_twin = ""
                twin_window = ""
                if twin:
                    twin_done, twin_reason = outcomes.get((twin.name, output), (False, "no answer"))
                    if twin_done:
                        against_twin = likeness(pictures, output, twin_pictures, output)
                        if output != "snapshot":
                            twin_window = likeness(twin_pictures, output, twin_pictures, "snapshot")
                    else:
                        against_twin = "twin fails"
                        twin_window = twin_reason[:40]
                unreadable = "" if pictures.get(output) is not None else "the picture cannot be drawn"
                print(f"{dwg.name:<44} {output:<9} {'ok':<8} {window:>9} {against_twin:>8} "
                      f"{twin_window:>14}  {unreadable}")
        print(f"{len(dwgs)} DWGs, {imported} imported; "
              + ", ".join(f"{output} {counts[output]}/{imported}" for output in OUTPUTS))


if __name__ == "__main__":
    main()
