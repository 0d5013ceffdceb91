#!/usr/bin/python3
"""How far our pictures of a drawing look like a reference drawing of the same file.

For each DXF drawing (the corpus folder and any file given) the console program imports the file
and exports it as SVG, which rsvg-convert draws on white paper; the review snapshot probe draws the
program's review snapshot. Each picture is set beside a reference picture of the same drawing over
the same box and pixel size: by default ezdxf's drawing add-on with its matplotlib back end
(python3-ezdxf, python3-matplotlib). Ink is every pixel that differs from the paper; with a
tolerance of 2 pixels, precision is the share of our ink that lies near reference ink, recall the
share of reference ink that lies near ours, and F1 their harmonic mean. A side-by-side PNG (ours,
reference, difference: black where both have ink, red ours alone, blue the reference alone) is
written per picture.

Usage: fidelity_check.py --build BUILD [--out FOLDER] [--corpus FOLDER | --no-corpus]
                         [--jobs N] [--max-side PIXELS] [DXF ...]
Prints one row per drawing and the mean and median F1 of each picture.
"""

import argparse
import concurrent.futures
import multiprocessing
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

TOLERANCE_PIXELS = 2
# A channel that differs from the paper by more than this counts as ink (anti-aliasing fringes of
# a hairline stay ink; JPEG-like noise does not arise in these pictures).
INK_THRESHOLD = 24
PAPER = (255, 255, 255)
# The review snapshot's background.
SNAPSHOT_BACKGROUND = (0x23, 0x23, 0x23)
# Time limits in seconds for each outside program.
IMPORT_SECONDS = 300
RASTER_SECONDS = 120
REFERENCE_SECONDS = 600
# The corpus lies beside the checkout: ../shared/corpus/dxf of the main checkout, one more level up
# from a worktree under wt/.
ROOT = Path(__file__).resolve().parent.parent
DEFAULT_CORPUS = next((folder / "shared" / "corpus" / "dxf" for folder in (ROOT.parent, ROOT.parent.parent)
                       if (folder / "shared" / "corpus" / "dxf").is_dir()),
                      ROOT.parent / "shared" / "corpus" / "dxf")


class Picture:
    """A drawing area of a picture: the box in drawing units it covers edge to edge, its size."""

    def __init__(self, box, width, height):
        self.box = box  # (min x, min y, max x, max y)
        self.width = width
        self.height = height


def run(arguments, seconds, stdin=None, binary=False, environment=None):
    """Runs a program without a shell under a time limit; (exit code, output) or None on timeout.
    A binary run gives standard output alone, as bytes."""
    try:
        done = subprocess.run(arguments, input=stdin, capture_output=True, text=not binary,
                              timeout=seconds, check=False, env=environment)
    except subprocess.TimeoutExpired:
        return None
    except OSError as error:
        return (127, b"" if binary else str(error))
    return (done.returncode, done.stdout if binary else done.stdout + done.stderr)


# ---- pictures as ink masks -----------------------------------------------------------------
# A mask is one integer per row whose bits, most significant first, are the row's pixels.

def hex_colour(colour):
    return "#%02X%02X%02X" % colour


def flattened_rgb(png, background):
    """(width, height, RGB bytes) of a picture laid over the paper, decoded by ImageMagick."""
    outcome = run(["convert", str(png), "-background", hex_colour(background), "-alpha", "remove",
                   "-alpha", "off", "-depth", "8", "-format", "%w %h\n", "-write", "info:-",
                   "rgb:-"], RASTER_SECONDS, binary=True)
    if outcome is None or outcome[0] != 0:
        raise ValueError(f"{png}: ImageMagick could not read it")
    header, _, pixels = outcome[1].partition(b"\n")
    width, height = (int(value) for value in header.split())
    if len(pixels) != 3 * width * height:
        raise ValueError(f"{png}: {len(pixels)} bytes of pixels for {width}x{height}")
    return width, height, pixels


def channel_table(paper_value):
    """Maps a channel byte to the digit 1 when it differs from the paper's by more than the
    threshold, else to 0."""
    return bytes(0x31 if abs(value - paper_value) > INK_THRESHOLD else 0x30
                 for value in range(256))


def ink_masks(width, height, pixels, background):
    tables = [channel_table(value) for value in background]
    masks = []
    stride = 3 * width
    for y in range(height):
        row = pixels[y * stride:(y + 1) * stride]
        bits = 0
        for channel in range(3):
            digits = row[channel::3].translate(tables[channel])
            bits |= int(digits, 2) if digits else 0
        masks.append(bits)
    return masks


def dilate(masks, width, radius=TOLERANCE_PIXELS):
    full = (1 << width) - 1
    across = []
    for bits in masks:
        grown = bits
        for step in range(1, radius + 1):
            grown |= (bits << step) | (bits >> step)
        across.append(grown & full)
    out = []
    for y in range(len(across)):
        grown = 0
        for other in range(max(0, y - radius), min(len(across), y + radius + 1)):
            grown |= across[other]
        out.append(grown)
    return out


def count(masks):
    return sum(bits.bit_count() for bits in masks)


def score(ours, reference, width):
    """(precision, recall, F1, our ink, reference ink) of two masks of the same size."""
    near_reference = dilate(reference, width)
    near_ours = dilate(ours, width)
    our_ink = count(ours)
    reference_ink = count(reference)
    if our_ink == 0 and reference_ink == 0:
        return (1.0, 1.0, 1.0, 0, 0)
    precision = (sum((a & b).bit_count() for a, b in zip(ours, near_reference)) / our_ink
                 if our_ink else 0.0)
    recall = (sum((a & b).bit_count() for a, b in zip(reference, near_ours)) / reference_ink
              if reference_ink else 0.0)
    f1 = 2 * precision * recall / (precision + recall) if precision + recall > 0 else 0.0
    return (precision, recall, f1, our_ink, reference_ink)


def mask_of(png, background):
    width, height, pixels = flattened_rgb(png, background)
    return width, height, ink_masks(width, height, pixels, background)


def compare(ours_png, reference_png, background, side_by_side_png):
    """Scores two pictures of the same size and writes ours, the reference and their difference."""
    width, height, ours = mask_of(ours_png, background)
    ref_width, ref_height, reference = mask_of(reference_png, background)
    if (width, height) != (ref_width, ref_height):
        raise ValueError(f"picture sizes differ: {width}x{height} and {ref_width}x{ref_height}")
    result = score(ours, reference, width)
    if side_by_side_png:
        write_side_by_side(side_by_side_png, width, ours_png, reference_png, ours, reference,
                           background)
    return result


# The difference picture: white, black where both have ink, red ours alone, blue the reference's.
DIFFERENCE_PALETTE = b"\xff\xff\xff\x00\x00\x00\xe0\x20\x20\x20\x40\xe0"


def write_palette_png(path, width, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    raw = b"".join(b"\x00" + row for row in rows)
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" +
                           chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 8, 3, 0, 0, 0)) +
                           chunk(b"PLTE", DIFFERENCE_PALETTE) +
                           chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def write_side_by_side(path, width, ours_png, reference_png, ours, reference, background):
    near_reference = dilate(reference, width)
    near_ours = dilate(ours, width)
    rows = []
    for y in range(len(ours)):
        both = ours[y] & near_reference[y]
        alone = ours[y] & ~near_reference[y]
        missing = reference[y] & ~near_ours[y] & ~ours[y]
        # The three sets are disjoint: one palette index per pixel, 0 for white.
        index = 0
        for palette_index, bits in ((1, both), (2, alone), (3, missing)):
            digits = format(bits, f"0{width}b").encode().replace(b"1", bytes((palette_index,)))
            index |= int.from_bytes(digits.replace(b"0", b"\x00"), "big")
        rows.append(index.to_bytes(width, "big"))
    difference = Path(path).with_suffix(".difference.png")
    write_palette_png(difference, width, rows)
    run(["convert", str(ours_png), str(reference_png), str(difference), "-background",
         hex_colour(background), "-alpha", "remove", "-alpha", "off", "-bordercolor", "#808080",
         "-border", "2", "+append", str(path)], RASTER_SECONDS)
    difference.unlink()


# ---- our pictures ---------------------------------------------------------------------------

VIEW_BOX = re.compile(r'viewBox="([^"]+)"')
ORIGIN = {axis: re.compile(rf'data-kalvenor-origin-{axis}="([^"]+)"') for axis in ("x", "y")}


def svg_picture(svg_path, max_side):
    """The box an exported SVG covers and a pixel size of the same aspect, max_side at most."""
    head = Path(svg_path).read_text(encoding="utf-8", errors="replace")[:4096]
    match = VIEW_BOX.search(head)
    if not match:
        raise ValueError("SVG without a viewBox")
    min_x, top, width, height = (float(value) for value in match.group(1).split())
    scale = max_side / max(width, height)
    pixels_wide = max(1, round(width * scale))
    pixels_high = max(1, round(height * scale))
    # Our root names the drawing point at the page's lower-left corner, as the import reads it;
    # another SVG's view box is in drawing units, y down.
    origin = [ORIGIN[axis].search(head) for axis in ("x", "y")]
    if all(origin):
        left, bottom = (float(found.group(1)) for found in origin)
    else:
        left, bottom = min_x, -top - height
    return Picture((left, bottom, left + width, bottom + height), pixels_wide, pixels_high)


def export_svg(cli, dxf, svg):
    commands = f'IMPORTDXF "{dxf}"\nEXPORTSVG "{svg}"\nQUIT\n'
    outcome = run([str(cli)], IMPORT_SECONDS, stdin=commands)
    if outcome is None:
        return "import or export timed out"
    if "SVG exported." not in outcome[1]:
        lines = [line for line in outcome[1].splitlines() if "rror" in line]
        return lines[0].strip() if lines else f"exit code {outcome[0]}"
    return None


def rasterise_svg(svg, picture, png):
    outcome = run(["rsvg-convert", f"--width={picture.width}", f"--height={picture.height}",
                   "--background-color=white", "-o", str(png), str(svg)], RASTER_SECONDS)
    if outcome is None:
        return "rsvg-convert timed out"
    return None if outcome[0] == 0 else outcome[1].strip()[:200]


BOX_LINE = re.compile(r"^box (\S+) (\S+) (\S+) (\S+) (\d+) (\d+)$", re.M)


def review_snapshot(probe, dxf, png):
    # A sanitized build's leak report at exit says nothing about the picture.
    environment = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    outcome = run([str(probe), str(dxf), str(png)], IMPORT_SECONDS, environment=environment)
    if outcome is None:
        return None, "snapshot timed out"
    match = BOX_LINE.search(outcome[1])
    if outcome[0] != 0 or not match:
        return None, outcome[1].strip()[:200]
    values = match.groups()
    box = tuple(float(value) for value in values[:4])
    return Picture(box, int(values[4]), int(values[5])), None


# ---- the reference --------------------------------------------------------------------------

# Millimetres per drawing unit of each $INSUNITS code, as the import scales a drawing into
# millimetres; unitless and unknown codes stay as they are.
MILLIMETRES_PER_UNIT = {1: 25.4, 2: 304.8, 3: 1609344.0, 5: 10.0, 6: 1000.0, 7: 1e6, 8: 2.54e-5,
                        9: 0.0254, 10: 914.4, 11: 1e-7, 12: 1e-6, 13: 0.001, 14: 100.0,
                        15: 10000.0, 16: 100000.0, 17: 1e12, 18: 1.495978707e14,
                        19: 9.460730472e18, 20: 3.085677581e19}


def drawing_box(box, insunits):
    """A box of our pictures, in millimetres, in the units the drawing's $INSUNITS names."""
    try:
        units = MILLIMETRES_PER_UNIT.get(int(insunits), 1.0)
    except (TypeError, ValueError):
        units = 1.0
    return tuple(value / units for value in box)


def file_insunits(dxf):
    """The $INSUNITS code the file itself holds, 0 when it holds none. The reference's header
    fills in a default for files that lack it, which the import does not."""
    lines = Path(dxf).read_text(encoding="latin-1", errors="replace").splitlines()
    for index, line in enumerate(lines[:-2]):
        if line.strip() == "$INSUNITS" and lines[index + 1].strip() == "70":
            try:
                return int(lines[index + 2].strip())
            except ValueError:
                return 0
    return 0


def figure_inches(picture):
    """The figure size in inches at 100 dots an inch. The back end truncates the size in pixels,
    so a thousandth of a pixel more keeps 406 / 100 inches from coming out 405 pixels."""
    return ((picture.width + 1e-3) / 100, (picture.height + 1e-3) / 100)


def foreground_of(background):
    """ACI 7 contrasts with the paper: black on white, white on the dark."""
    return "#000000" if sum(background) > 384 else "#FFFFFF"


def ezdxf_reference(dxf, requests):
    """Draws dxf with ezdxf and matplotlib once per (picture, background, png) request."""
    import logging
    import matplotlib
    matplotlib.use("Agg")
    # Fonts a drawing names that the machine lacks fall back quietly.
    logging.getLogger("matplotlib.font_manager").setLevel(logging.ERROR)
    import matplotlib.pyplot as plt
    import ezdxf
    from ezdxf import recover
    from ezdxf.addons.drawing import Frontend, RenderContext
    from ezdxf.addons.drawing.properties import LayoutProperties
    from ezdxf.addons.drawing.matplotlib import MatplotlibBackend

    try:
        document = ezdxf.readfile(str(dxf))
    except Exception:  # a damaged file: read what recovery gives
        document, _ = recover.readfile(str(dxf))
    layout = document.modelspace()
    insunits = file_insunits(dxf)
    for picture, background, png in requests:
        # Our pictures' boxes are in millimetres, the reference draws in the drawing's own units.
        box = drawing_box(picture.box, insunits)
        inches = figure_inches(picture)
        figure = plt.figure(figsize=inches, dpi=100)
        axes = figure.add_axes([0, 0, 1, 1])
        colour = hex_colour(background)
        foreground = foreground_of(background)
        context = RenderContext(document)
        # The layout's own properties are for a dark page: the drawing takes ours, given to the
        # front end, which otherwise makes the layout current with its defaults again.
        page = LayoutProperties.from_layout(layout)
        page.set_colors(colour, foreground)
        Frontend(context, MatplotlibBackend(axes)).draw_layout(layout, finalize=True,
                                                               layout_properties=page)
        # The back end's finalize fits the figure to the drawing; the picture's box and size win.
        figure.set_dpi(100)
        figure.set_size_inches(*inches)
        axes.set_position([0, 0, 1, 1])
        axes.set_axis_off()
        axes.set_xlim(box[0], box[2])
        axes.set_ylim(box[1], box[3])
        axes.set_aspect("auto")
        figure.savefig(str(png), dpi=100, facecolor=colour)
        plt.close(figure)


def reference_in_child(dxf, requests):
    """ezdxf_reference in a child process under a time limit: a hang or crash stays its own. The
    child is started afresh, not forked: a fork of this threaded process can inherit a lock
    another thread holds and wait on it for ever."""
    spawn = multiprocessing.get_context("spawn")
    with concurrent.futures.ProcessPoolExecutor(max_workers=1, mp_context=spawn) as pool:
        future = pool.submit(ezdxf_reference, dxf, requests)
        try:
            future.result(timeout=REFERENCE_SECONDS)
        except concurrent.futures.TimeoutError:
            for process in pool._processes.values():  # the one child of this pool
                process.kill()
            return "reference timed out"
        except Exception as error:  # the reference could not draw this file
            return f"reference failed: {type(error).__name__}: {error}"[:200]
    return None


# ---- one drawing ----------------------------------------------------------------------------

def check_drawing(dxf, build, out_folder, max_side, reference=None):
    """The row of one drawing: its name, the outcome of each picture and why one is missing."""
    cli = Path(build) / "bin" / "kalvenor_cli"
    probe = Path(build) / "bin" / "review_snapshot_probe"
    name = Path(dxf).stem
    row = {"name": name, "svg": None, "snapshot": None, "note": ""}
    with tempfile.TemporaryDirectory(prefix="kv-fidelity-") as scratch:
        scratch = Path(scratch)
        svg = scratch / "drawing.svg"
        failure = export_svg(cli, Path(dxf).resolve(), svg)
        if failure:
            row["note"] = f"not imported: {failure}"
            return row
        svg_picture_box = svg_picture(svg, max_side)
        svg_png = scratch / "svg.png"
        failure = rasterise_svg(svg, svg_picture_box, svg_png)
        if failure:
            row["note"] = f"SVG not drawn: {failure}"
            return row
        snapshot_png = scratch / "snapshot.png"
        snapshot_picture, failure = review_snapshot(probe, dxf, snapshot_png)
        requests = [(svg_picture_box, PAPER, scratch / "reference_svg.png")]
        if snapshot_picture:
            requests.append((snapshot_picture, SNAPSHOT_BACKGROUND,
                             scratch / "reference_snapshot.png"))
        else:
            row["note"] = f"no snapshot: {failure}"
        failure = (reference or reference_in_child)(dxf, requests)
        if failure:
            row["note"] = failure
            return row
        try:
            row["svg"] = compare(svg_png, requests[0][2], PAPER,
                                 Path(out_folder) / f"{name}.svg.png" if out_folder else None)
            if snapshot_picture:
                row["snapshot"] = compare(snapshot_png, requests[1][2], SNAPSHOT_BACKGROUND,
                                          Path(out_folder) / f"{name}.snapshot.png"
                                          if out_folder else None)
        except ValueError as error:  # a picture that cannot be read or compared
            row["note"] = str(error)[:200]
    return row


def reference_is_empty(row):
    """The reference drew nothing where we drew something: no F1 can be told, the drawing is
    listed and left out of the means."""
    return any(row[key] is not None and row[key][4] == 0 and row[key][3] > 0
               for key in ("svg", "snapshot"))


def format_row(row):
    def cell(result):
        return "    -     -     -" if result is None else "%5.2f %5.2f %5.2f" % result[:3]
    return f"{row['name'][:52]:<52} {cell(row['svg'])}  {cell(row['snapshot'])}  {row['note']}"


def summary(rows, key):
    values = [row[key][2] for row in rows if row[key] is not None and not reference_is_empty(row)]
    if not values:
        return f"{key}: nothing measured"
    below = sum(1 for value in values if value < 0.8)
    return (f"{key}: {len(values)} drawings, mean F1 {statistics.fmean(values):.3f}, "
            f"median {statistics.median(values):.3f}, {below} below 0.8")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build folder holding bin/kalvenor_cli")
    parser.add_argument("--out", help="folder for the side-by-side pictures")
    parser.add_argument("--corpus", default=str(DEFAULT_CORPUS))
    parser.add_argument("--no-corpus", action="store_true")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--max-side", type=int, default=1024)
    parser.add_argument("drawings", nargs="*")
    options = parser.parse_args()
    if shutil.which("rsvg-convert") is None:
        sys.exit("rsvg-convert is missing (librsvg2-bin)")
    drawings = [Path(path) for path in options.drawings]
    if not options.no_corpus:
        drawings += sorted(Path(options.corpus).glob("*.dxf"))
    if options.out:
        os.makedirs(options.out, exist_ok=True)
    print(f"{'drawing':<52} {'SVG P     R    F1':>17}  {'snapshot P  R    F1':>17}  note")
    rows = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        futures = [pool.submit(check_drawing, dxf, options.build, options.out, options.max_side)
                   for dxf in drawings]
        for future in futures:
            row = future.result()
            if reference_is_empty(row):
                row["note"] = (row["note"] + "; " if row["note"] else "") + "reference drew nothing"
            rows.append(row)
            print(format_row(row), flush=True)
    print(summary(rows, "svg"))
    print(summary(rows, "snapshot"))


if __name__ == "__main__":
    main()
