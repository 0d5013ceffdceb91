#!/usr/bin/python3
"""How far our pictures of a drawing look like a reference drawing of the same file.

For each drawing (the corpus's DXF and DWG files and any file given) the console program imports
the file and exports it as SVG, which rsvg-convert draws on white paper; the review snapshot
probe draws the program's review snapshot. Each picture is set beside a reference picture of the
same drawing, over the same box and pixel size: ezdxf's drawing add-on with its matplotlib back
end (python3-ezdxf, python3-matplotlib), of the DXF file itself or, for a DWG, of the corpus's DXF
twin of it (the same name, or the name with "_ascii" or "_binary"). The box is that of both
pictures together, so that content one side leaves out, however far off, counts. Ink F1 and
colour agreement are those of fidelity_pictures. A side-by-side PNG (ours, reference,
difference) is written per picture with --out.

A drawing the program refuses, and one where only one side draws anything, scores 0 and is
counted beside the mean; two empty pictures, a reference that fails and a DWG without a twin are
not scored, and are counted beside it too.

Usage: fidelity_check.py --build BUILD [--out FOLDER] [--corpus FOLDER | --no-corpus]
                         [--jobs N] [--max-side PIXELS] [--without-texts] [DRAWING ...]
Prints one row per drawing, then per picture the means over all drawings, the DXF and the DWG
files, and the drawings scoring below 0.8.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

from fidelity_pictures import Picture, compare, fit_picture, union_box, write_side_by_side
from fidelity_reference import ChildReference, ReferenceFailure

PAPER = (255, 255, 255)
# The review snapshot's background.
SNAPSHOT_BACKGROUND = (0x23, 0x23, 0x23)
# Time limits in seconds for each outside program.
IMPORT_SECONDS = 300
RASTER_SECONDS = 120
# The corpus lies beside the checkout: ../shared/corpus of the main checkout, one more level up
# from a worktree under wt/.
ROOT = Path(__file__).resolve().parent.parent
DEFAULT_CORPUS = Path(os.environ.get("KV_CORPUS_DIR") or next(
    (folder / "shared" / "corpus" for folder in (ROOT.parent, ROOT.parent.parent)
     if (folder / "shared" / "corpus").is_dir()), ROOT.parent / "shared" / "corpus"))
LOW_SCORE = 0.8

# What a picture's row says: both sides drew and were scored; the program refused the drawing;
# one side drew nothing; both drew nothing; the measure itself failed; a DWG without a DXF twin.
MEASURED = "measured"
REFUSED = "refused"
OURS_EMPTY = "ours empty"
REFERENCE_EMPTY = "reference empty"
BOTH_EMPTY = "both empty"
NOT_MEASURED = "not measured"
NO_TWIN = "no twin"
# States that enter the mean, the unmeasured ones with F1 0.
SCORED = (MEASURED, REFUSED, OURS_EMPTY, REFERENCE_EMPTY)
PICTURES = ("svg", "snapshot")


class Outcome:
    def __init__(self, state, reason="", comparison=None):
        self.state = state
        self.reason = reason
        self.comparison = comparison if state == MEASURED else None
        self.f1 = comparison.f1 if self.comparison else 0.0

    @property
    def colour_agreement(self):
        return self.comparison.colour_agreement if self.comparison else None


def judged(refusal, comparison):
    """The outcome of one picture: refusal is why the program drew nothing ("" when it drew),
    comparison its picture against the reference's (None when neither side had anything to
    draw over)."""
    reference_ink = comparison.reference_ink if comparison else 0
    our_ink = comparison.our_ink if comparison else 0
    if refusal:
        if reference_ink:
            return Outcome(REFUSED, refusal)
        return Outcome(BOTH_EMPTY, f"{refusal}; the reference draws nothing")
    if our_ink and reference_ink:
        return Outcome(MEASURED, comparison=comparison)
    if reference_ink:
        return Outcome(OURS_EMPTY)
    if our_ink:
        return Outcome(REFERENCE_EMPTY)
    return Outcome(BOTH_EMPTY)


def run(arguments, seconds, stdin=None, environment=None):
    """Runs a program without a shell under a time limit; (exit code, output) or None on timeout."""
    try:
        done = subprocess.run(arguments, input=stdin, capture_output=True, text=True,
                              timeout=seconds, check=False, env=environment)
    except subprocess.TimeoutExpired:
        return None
    except OSError as error:
        return (127, str(error))
    return (done.returncode, done.stdout + done.stderr)


# ---- our pictures ---------------------------------------------------------------------------

# What the SVG export answers for a drawing with nothing visible to plot.
NOTHING_TO_EXPORT = "No visible/plottable geometry to export"
# The console's answer to an import that succeeded, after its prompt or at a line's start.
IMPORTED = re.compile(r"(?:^|Command: )Imported ", re.M)


def export_svg(cli, drawing, svg):
    """Our SVG of the drawing: (refusal, drawn) where refusal says why the program drew nothing
    ("" when it exported) and drawn is False for a drawing it imported with nothing to show."""
    verb = "IMPORTDWG" if Path(drawing).suffix.lower() == ".dwg" else "IMPORTDXF"
    commands = f'{verb} "{drawing}"\nEXPORTSVG "{svg}"\nQUIT\n'
    outcome = run([str(cli)], IMPORT_SECONDS, stdin=commands)
    if outcome is None:
        return "import or export timed out", False
    errors = [line.split("Error: ", 1)[1].strip() for line in outcome[1].splitlines()
              if "Error: " in line]
    if not IMPORTED.search(outcome[1]):
        return f"not imported: {errors[0] if errors else f'exit code {outcome[0]}'}", False
    if "SVG exported." in outcome[1]:
        return "", True
    if errors and errors[-1] == NOTHING_TO_EXPORT:
        return "", False
    return f"SVG not exported: {errors[-1] if errors else f'exit code {outcome[0]}'}", False


VIEW_BOX = re.compile(r'viewBox="([^"]+)"')
ROOT_TAG = re.compile(r"<svg\b[^>]*>")
ORIGIN = {axis: re.compile(rf'data-kalvenor-origin-{axis}="([^"]+)"') for axis in ("x", "y")}
STROKE_WIDTH = re.compile(r'\bstroke-width="([^"]+)"')


class SvgFrame:
    """How an exported SVG's view box lies on the drawing (millimetres, y up): our root names the
    drawing point at the page's lower-left corner, as the import reads it; another SVG's view box
    is in drawing units, y down."""

    def __init__(self, svg_path):
        self.text = Path(svg_path).read_text(encoding="utf-8", errors="replace")
        root = ROOT_TAG.search(self.text)
        match = VIEW_BOX.search(root.group(0)) if root else None
        if not match:
            raise ValueError("SVG without a viewBox")
        self.root = root
        self.view_box = tuple(float(value) for value in match.group(1).split())
        min_x, top, width, height = self.view_box
        origin = [ORIGIN[axis].search(root.group(0)) for axis in ("x", "y")]
        if all(origin):
            self.left, self.bottom = (float(found.group(1)) for found in origin)
        else:
            self.left, self.bottom = min_x, -top - height
        self.box = (self.left, self.bottom, self.left + width, self.bottom + height)

    def framed(self, box):
        """The SVG's text with its view box moved onto box. The root's stroke width is a share
        of the drawing's size, so it grows with the frame: a hairline stays as many pixels wide."""
        min_x, top, width, height = self.view_box
        view = (box[0] - self.left + min_x, top + height - (box[3] - self.bottom),
                box[2] - box[0], box[3] - box[1])
        growth = max(view[2], view[3]) / max(width, height)
        tag = self.root.group(0)
        tag = VIEW_BOX.sub('viewBox="%s"' % " ".join(repr(value) for value in view), tag)
        tag = STROKE_WIDTH.sub(lambda found: f'stroke-width="{float(found.group(1)) * growth!r}"',
                               tag)
        tag = tag.replace("<svg", '<svg preserveAspectRatio="none"', 1)
        return self.text[:self.root.start()] + tag + self.text[self.root.end():]


def rasterise_svg(svg, picture, png):
    outcome = run(["rsvg-convert", f"--width={picture.width}", f"--height={picture.height}",
                   "--background-color=white", "-o", str(png), str(svg)], RASTER_SECONDS)
    if outcome is None:
        return "rsvg-convert timed out"
    return None if outcome[0] == 0 else outcome[1].strip()[:200]


def blank_png(picture, background, png):
    """A picture of nothing, for a side that drew nothing."""
    outcome = run(["convert", "-size", f"{picture.width}x{picture.height}",
                   "xc:#%02X%02X%02X" % background, str(png)], RASTER_SECONDS)
    if outcome is None or outcome[0] != 0:
        raise ValueError("ImageMagick could not write a blank picture")


BOX_LINE = re.compile(r"^box (\S+) (\S+) (\S+) (\S+) (\d+) (\d+)$", re.M)
# What the probe answers for a drawing with nothing visible.
NOTHING_VISIBLE = "nothing visible"


def review_snapshot(probe, drawing, png, width, height, cover):
    """Our review snapshot of the drawing, covering the box cover too when given: (refusal,
    picture) with picture None for a drawing with nothing visible."""
    # A sanitized build's leak report at exit says nothing about the picture.
    environment = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    arguments = [str(probe), str(drawing), str(png), str(width), str(height)]
    if cover is not None:
        arguments += [repr(value) for value in cover]
    outcome = run(arguments, IMPORT_SECONDS, environment=environment)
    if outcome is None:
        return "snapshot timed out", None
    match = BOX_LINE.search(outcome[1])
    if outcome[0] == 0 and match:
        values = match.groups()
        box = tuple(float(value) for value in values[:4])
        return "", Picture(box, int(values[4]), int(values[5]))
    if outcome[1].strip() == NOTHING_VISIBLE:
        return "", None
    return f"no snapshot: {outcome[1].strip()[:200]}", None


# ---- one drawing ----------------------------------------------------------------------------

def twin_of(dwg, folders):
    """The DXF file holding the same drawing as dwg: the same name, or the name with "_ascii"
    or "_binary", in the first of folders that has one."""
    stem = Path(dwg).stem.lower()
    wanted = [stem, stem + "_ascii", stem + "_binary"]
    for folder in folders:
        if not Path(folder).is_dir():
            continue
        by_stem = {path.stem.lower(): path for path in sorted(Path(folder).iterdir())
                   if path.suffix.lower() == ".dxf"}
        for name in wanted:
            if name in by_stem:
                return by_stem[name]
    return None


# How many times the picture size asked for a snapshot may grow to keep its detail.
SNAPSHOT_GROWTH_LIMIT = 4


def snapshot_growth(wanted, snapshot):
    """How much larger a snapshot must be drawn to show its drawing with as many pixels per
    unit as the picture wanted. The snapshot frames a drawing with margins of its own, of some
    drawing units at least: a small drawing shrinks to a few pixels there, where any picture
    scores well."""
    def pixels_per_unit(picture):
        return picture.width / (picture.box[2] - picture.box[0])
    growth = pixels_per_unit(wanted) / pixels_per_unit(snapshot)
    return min(growth, SNAPSHOT_GROWTH_LIMIT * max(wanted.width, wanted.height) /
               max(snapshot.width, snapshot.height))


class Drawing:
    """One drawing's measure in its scratch folder: our pictures beside the reference's."""

    def __init__(self, name, source, reference_file, reference, scratch, out_folder, max_side):
        self.name = name
        self.source = source
        self.reference_file = reference_file
        self.reference = reference
        self.scratch = scratch
        self.out_folder = out_folder
        self.max_side = max_side
        # What the reference drew and our SVG covers, which the snapshot then covers too, and
        # how many entities the reference could not draw.
        self.reference_extents = None
        self.svg_box = None
        self.left_out = 0

    def scored(self, key, ours_png, reference_png, background, refusal):
        comparison = compare(ours_png, reference_png, background)
        if self.out_folder:
            side_by_side = Path(self.out_folder) / f"{self.name}.{key}.png"
            write_side_by_side(side_by_side, comparison, ours_png, reference_png, background)
        return judged(refusal, comparison)

    def svg(self, cli):
        svg = self.scratch / "drawing.svg"
        refusal, drawn = export_svg(cli, Path(self.source).resolve(), svg)
        frame = SvgFrame(svg) if drawn else None
        self.svg_box = frame.box if frame else None
        reference_png = self.scratch / "reference_svg.png"
        self.reference_extents, picture, self.left_out = self.reference.draw(
            self.reference_file, PAPER, reference_png, cover=frame.box if frame else None,
            max_side=self.max_side)
        if picture is None:
            return judged(refusal, None)
        ours_png = self.scratch / "svg.png"
        if frame:
            framed = self.scratch / "framed.svg"
            framed.write_text(frame.framed(picture.box), encoding="utf-8")
            failure = rasterise_svg(framed, picture, ours_png)
            if failure:
                refusal = f"SVG not drawn: {failure}"
        if not frame or refusal:
            blank_png(picture, PAPER, ours_png)
        return self.scored("svg", ours_png, reference_png, PAPER, refusal)

    def snapshot(self, probe):
        wanted = union_box(self.reference_extents, self.svg_box)
        size = (fit_picture(wanted, self.max_side) if wanted
                else Picture(None, self.max_side, self.max_side))
        ours_png = self.scratch / "snapshot.png"
        refusal, picture = review_snapshot(probe, self.source, ours_png, size.width, size.height,
                                           self.reference_extents)
        growth = snapshot_growth(size, picture) if wanted and picture else 1.0
        if growth > 1.25:
            refusal, picture = review_snapshot(probe, self.source, ours_png,
                                               round(picture.width * growth),
                                               round(picture.height * growth),
                                               self.reference_extents)
        reference_png = self.scratch / "reference_snapshot.png"
        if picture is None:
            if self.reference_extents is None:
                return judged(refusal, None)
            picture = fit_picture(self.reference_extents, self.max_side)
            blank_png(picture, SNAPSHOT_BACKGROUND, ours_png)
        self.reference.draw(self.reference_file, SNAPSHOT_BACKGROUND, reference_png,
                            picture=picture)
        return self.scored("snapshot", ours_png, reference_png, SNAPSHOT_BACKGROUND, refusal)


def check_drawing(source, build, out_folder, max_side, twin=None, reference=ChildReference,
                  without_texts=False):
    """The row of one drawing: its name, kind, the outcome of each picture and a note. A DWG is
    measured against its DXF twin; reference makes the context that draws the reference."""
    source = Path(source)
    kind = "dwg" if source.suffix.lower() == ".dwg" else "dxf"
    row = {"name": source.name, "kind": kind, "note": ""}
    reference_file = twin if kind == "dwg" else source
    if reference_file is None:
        row.update(svg=Outcome(NO_TWIN), snapshot=Outcome(NO_TWIN), note="no DXF twin")
        return row
    row["note"] = f"against {Path(twin).name}" if kind == "dwg" else ""
    build = Path(build)
    with tempfile.TemporaryDirectory(prefix="kv-fidelity-") as scratch, reference() as drawer:
        scratch = Path(scratch)
        try:
            if without_texts:
                stripped = scratch / "without_texts.dxf"
                drawer.without_texts(source, stripped)
                source = reference_file = stripped
            drawing = Drawing(row["name"], source, reference_file, drawer, scratch, out_folder,
                              max_side)
            row["svg"] = drawing.svg(build / "bin" / "kalvenor_cli")
            if drawing.left_out:
                row["note"] = "; ".join(filter(None, [
                    row["note"], f"the reference could not draw {drawing.left_out} entities"]))
            row["snapshot"] = drawing.snapshot(build / "bin" / "review_snapshot_probe")
        except (ReferenceFailure, ValueError, OSError) as failure:  # the measure failed
            for key in PICTURES:
                if key not in row:
                    row[key] = Outcome(NOT_MEASURED, str(failure)[:200])
    return row


# ---- the report -----------------------------------------------------------------------------

def format_row(row):
    def cell(outcome):
        comparison = outcome.comparison
        if comparison is None:
            return f"{outcome.state:>23}"
        colour = comparison.colour_agreement
        return ("%5.2f %5.2f %5.2f %5s" % (comparison.precision, comparison.recall, comparison.f1,
                                           "-" if colour is None else "%.2f" % colour))
    reasons = [f"{key}: {row[key].reason}" for key in PICTURES if row[key].reason]
    note = "; ".join(([row["note"]] if row["note"] else []) + reasons)
    return f"{row['name'][:56]:<56} {cell(row['svg'])}  {cell(row['snapshot'])}  {note}"


def summary(rows, key, label):
    """One line on a picture over rows: the mean F1 with refusals and empty sides as 0, how many
    of each state, the mean colour agreement, and what was not scored."""
    outcomes = [row[key] for row in rows]
    counts = {state: sum(1 for outcome in outcomes if outcome.state == state)
              for state in SCORED + (BOTH_EMPTY, NOT_MEASURED, NO_TWIN)}
    scores = [outcome.f1 for outcome in outcomes if outcome.state in SCORED]
    not_scored = ", ".join(f"{counts[state]} {state}" for state in (BOTH_EMPTY, NOT_MEASURED,
                                                                     NO_TWIN) if counts[state])
    tail = f"; not scored: {not_scored}" if not_scored else ""
    if not scores:
        return f"{key} {label}: nothing scored{tail}"
    measured = [outcome for outcome in outcomes if outcome.state == MEASURED]
    colours = [outcome.colour_agreement for outcome in measured
               if outcome.colour_agreement is not None]
    below = sum(1 for score in scores if score < LOW_SCORE)
    parts = [f"{key} {label}: mean F1 {statistics.fmean(scores):.3f} over {len(scores)} scored "
             f"(" + ", ".join(f"{counts[state]} {state}" for state in SCORED) + " as 0)",
             f"median {statistics.median(scores):.3f}", f"{below} below {LOW_SCORE}"]
    if measured:
        parts.append(f"mean F1 of the measured alone "
                     f"{statistics.fmean(outcome.f1 for outcome in measured):.3f}")
    if colours:
        parts.append(f"colour agreement {statistics.fmean(colours):.3f} over {len(colours)}")
    return "; ".join(parts) + tail


def summaries(rows):
    lines = []
    for key in PICTURES:
        lines.append(summary(rows, key, "all"))
        for kind in ("dxf", "dwg"):
            chosen = [row for row in rows if row["kind"] == kind]
            if chosen:
                lines.append(summary(chosen, key, kind.upper()))
    return lines


def low_scores(rows):
    """The drawings where a scored picture falls below LOW_SCORE, worst first."""
    low = [row for row in rows
           if any(row[key].state in SCORED and row[key].f1 < LOW_SCORE for key in PICTURES)]
    low.sort(key=lambda row: min(row[key].f1 if row[key].state in SCORED else 1.0
                                 for key in PICTURES))
    return [format_row(row) for row in low]


def drawings_of(options):
    """(drawing, twin) pairs: the files given and, unless told otherwise, the corpus's."""
    corpus = Path(options.corpus)
    twin_folders = [corpus / "dxf"]
    paths = [Path(path) for path in options.drawings]
    if not options.no_corpus:
        for folder, suffix in (("dxf", ".dxf"), ("dwg", ".dwg")):
            if options.without_texts and suffix == ".dwg":
                continue  # a DWG's texts cannot be taken out
            paths += [path for path in sorted((corpus / folder).glob("*"))
                      if path.suffix.lower() == suffix]
    return [(path, twin_of(path, [path.parent] + twin_folders)
             if path.suffix.lower() == ".dwg" else None) for path in paths]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build folder holding bin/kalvenor_cli")
    parser.add_argument("--out", help="folder for the side-by-side pictures")
    parser.add_argument("--corpus", default=str(DEFAULT_CORPUS),
                        help="folder holding the corpus's dxf/ and dwg/")
    parser.add_argument("--no-corpus", action="store_true")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--max-side", type=int, default=1024)
    parser.add_argument("--without-texts", action="store_true",
                        help="measure each DXF drawing with its texts taken out on both sides")
    parser.add_argument("drawings", nargs="*")
    options = parser.parse_args()
    for tool in ("rsvg-convert", "convert"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing (librsvg2-bin, imagemagick)")
    for program in ("kalvenor_cli", "review_snapshot_probe"):
        if not (Path(options.build) / "bin" / program).is_file():
            sys.exit(f"{program} is missing from {options.build}/bin")
    if options.without_texts and any(Path(path).suffix.lower() == ".dwg"
                                     for path in options.drawings):
        sys.exit("--without-texts measures DXF files only: a DWG's texts cannot be taken out")
    if options.out:
        os.makedirs(options.out, exist_ok=True)
    print(f"{'drawing':<56} {'SVG P     R    F1   colour':>23}  "
          f"{'snapshot P  R    F1   colour':>23}  note")
    rows = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        futures = [pool.submit(check_drawing, drawing, options.build, options.out,
                               options.max_side, twin, without_texts=options.without_texts)
                   for drawing, twin in drawings_of(options)]
        for future in futures:
            row = future.result()
            rows.append(row)
            print(format_row(row), flush=True)
    for line in summaries(rows):
        print(line)
    low = low_scores(rows)
    print(f"below {LOW_SCORE}: {len(low)} drawings")
    for line in low:
        print(line)


if __name__ == "__main__":
    main()
