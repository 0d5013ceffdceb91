"""The pixel side of the fidelity check: ink, colour classes, scores and the difference picture.

A picture is read as RGB over its paper (ImageMagick flattens any transparency onto it). Ink is
every pixel that differs from the paper in some channel by more than INK_THRESHOLD. With a
tolerance of TOLERANCE_PIXELS, precision is the share of our ink that lies near reference ink,
recall the share of reference ink that lies near ours, and F1 their harmonic mean. Colour
agreement is the share of shared ink (our ink near reference ink) that lies near reference ink of
its own colour class.
"""

import struct
import subprocess
import zlib
from pathlib import Path

import numpy

TOLERANCE_PIXELS = 2
# A channel that differs from the paper by more than this counts as ink (anti-aliasing fringes of
# a hairline stay ink; JPEG-like noise does not arise in these pictures).
INK_THRESHOLD = 24
# Below this spread between its strongest and weakest channel a pixel has no hue: black, white
# and greys are one neutral class. It lies under the ink threshold, so that on a grey paper even
# the faintest anti-aliasing fringe of a strong colour that counts as ink keeps that colour's hue.
CHROMA_THRESHOLD = 20
# Neutral, then six hue sectors of 60 degrees centred on red, yellow, green, cyan, blue, magenta.
COLOUR_CLASSES = 7
RASTER_SECONDS = 120


class Picture:
    """A drawing area of a picture: the box in drawing units it covers edge to edge, its size."""

    def __init__(self, box, width, height):
        self.box = box  # (min x, min y, max x, max y)
        self.width = width
        self.height = height


def union_box(*boxes):
    """The smallest box holding every given one; None for none."""
    given = [box for box in boxes if box is not None]
    if not given:
        return None
    return (min(box[0] for box in given), min(box[1] for box in given),
            max(box[2] for box in given), max(box[3] for box in given))


# Both pictures of a drawing are drawn over the box of what either shows, this share of its
# longer side wider on every side, so that lines on its edge show whole.
FRAME_MARGIN = 0.01


def fit_picture(box, max_side):
    """A picture over box grown by its margin, max_side pixels on its longer side. A box of no
    extent (a single point) gets one drawing unit around it."""
    span = max(box[2] - box[0], box[3] - box[1])
    margin = span * FRAME_MARGIN if span > 0 else 1.0
    grown = (box[0] - margin, box[1] - margin, box[2] + margin, box[3] + margin)
    width, height = grown[2] - grown[0], grown[3] - grown[1]
    scale = max_side / max(width, height)
    return Picture(grown, max(1, round(width * scale)), max(1, round(height * scale)))


def hex_colour(colour):
    return "#%02X%02X%02X" % colour


def read_rgb(png, background):
    """A picture laid over its paper as an array of height x width x 3 bytes."""
    try:
        done = subprocess.run(["convert", str(png), "-background", hex_colour(background),
                               "-alpha", "remove", "-alpha", "off", "-depth", "8", "-format",
                               "%w %h\n", "-write", "info:-", "rgb:-"],
                              capture_output=True, timeout=RASTER_SECONDS, check=False)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise ValueError(f"{png}: ImageMagick could not read it: {error}") from error
    if done.returncode != 0:
        raise ValueError(f"{png}: ImageMagick could not read it")
    header, _, pixels = done.stdout.partition(b"\n")
    width, height = (int(value) for value in header.split())
    if len(pixels) != 3 * width * height:
        raise ValueError(f"{png}: {len(pixels)} bytes of pixels for {width}x{height}")
    return numpy.frombuffer(pixels, dtype=numpy.uint8).reshape(height, width, 3)


def ink_of(rgb, background):
    difference = numpy.abs(rgb.astype(numpy.int16) - numpy.array(background, dtype=numpy.int16))
    return (difference > INK_THRESHOLD).any(axis=2)


def colour_classes(rgb):
    """Each pixel's colour class: 0 neutral, 1-6 the hue sectors from red on."""
    channels = rgb.astype(numpy.int32)
    high = channels.max(axis=2)
    low = channels.min(axis=2)
    chroma = high - low
    red, green, blue = channels[..., 0], channels[..., 1], channels[..., 2]
    spread = numpy.maximum(chroma, 1)
    # The hue in sixths of a turn, as the HSV model measures it.
    hue = numpy.where(high == red, ((green - blue) / spread) % 6,
                      numpy.where(high == green, (blue - red) / spread + 2,
                                  (red - green) / spread + 4))
    sector = (numpy.floor(hue + 0.5).astype(numpy.int32) % 6) + 1
    return numpy.where(chroma < CHROMA_THRESHOLD, 0, sector).astype(numpy.uint8)


def dilate(mask, radius=TOLERANCE_PIXELS):
    """Every pixel within radius of the mask, along both axes (a square)."""
    across = mask.copy()
    for step in range(1, radius + 1):
        across[:, step:] |= mask[:, :-step]
        across[:, :-step] |= mask[:, step:]
    grown = across.copy()
    for step in range(1, radius + 1):
        grown[step:, :] |= across[:-step, :]
        grown[:-step, :] |= across[step:, :]
    return grown


class Comparison:
    """Two pictures of the same size: their ink, the colour classes of it and the scores."""

    def __init__(self, ours_rgb, reference_rgb, background):
        if ours_rgb.shape != reference_rgb.shape:
            raise ValueError(f"picture sizes differ: {ours_rgb.shape[1]}x{ours_rgb.shape[0]} and "
                             f"{reference_rgb.shape[1]}x{reference_rgb.shape[0]}")
        self.ours = ink_of(ours_rgb, background)
        self.reference = ink_of(reference_rgb, background)
        self.near_reference = dilate(self.reference)
        self.near_ours = dilate(self.ours)
        self.our_ink = int(self.ours.sum())
        self.reference_ink = int(self.reference.sum())
        shared = self.ours & self.near_reference
        self.shared_ink = int(shared.sum())
        self.precision = self.shared_ink / self.our_ink if self.our_ink else 0.0
        self.recall = (int((self.reference & self.near_ours).sum()) / self.reference_ink
                       if self.reference_ink else 0.0)
        total = self.precision + self.recall
        # Two empty pictures score nothing: there is no ink to agree on.
        self.f1 = 2 * self.precision * self.recall / total if total > 0 else 0.0
        our_classes = colour_classes(ours_rgb)
        reference_classes = colour_classes(reference_rgb)
        self.matching = numpy.zeros_like(shared)
        for colour in range(COLOUR_CLASSES):
            near_same = dilate(self.reference & (reference_classes == colour))
            self.matching |= shared & (our_classes == colour) & near_same
        self.colour_agreement = (int(self.matching.sum()) / self.shared_ink
                                 if self.shared_ink else None)


def compare(ours_png, reference_png, background):
    return Comparison(read_rgb(ours_png, background), read_rgb(reference_png, background),
                      background)


# The difference picture: white; black where both have ink of one colour class, orange where
# both have ink of different classes, red ours alone, blue the reference's alone.
DIFFERENCE_PALETTE = b"\xff\xff\xff\x00\x00\x00\xf0\x90\x00\xe0\x20\x20\x20\x40\xe0"


def write_palette_png(path, indices):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    height, width = indices.shape
    raw = b"".join(b"\x00" + row.tobytes() for row in indices.astype(numpy.uint8))
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" +
                           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)) +
                           chunk(b"PLTE", DIFFERENCE_PALETTE) +
                           chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def write_side_by_side(path, comparison, ours_png, reference_png, background):
    """Ours, the reference and their difference side by side in one PNG."""
    indices = numpy.zeros(comparison.ours.shape, dtype=numpy.uint8)
    shared = comparison.ours & comparison.near_reference
    indices[shared] = 2
    indices[comparison.matching] = 1
    indices[comparison.ours & ~comparison.near_reference] = 3
    indices[comparison.reference & ~comparison.near_ours] = 4
    difference = Path(path).with_suffix(".difference.png")
    write_palette_png(difference, indices)
    subprocess.run(["convert", str(ours_png), str(reference_png), str(difference), "-background",
                    hex_colour(background), "-alpha", "remove", "-alpha", "off", "-bordercolor",
                    "#808080", "-border", "2", "+append", str(path)],
                   capture_output=True, timeout=RASTER_SECONDS, check=False)
    difference.unlink()
