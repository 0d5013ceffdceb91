#!/usr/bin/env python3
"""Converts PDF artwork (and PDF-compatible .ai files) into Kalvenor's artwork interchange file.

Usage: pdf_ai_import.py <artwork> <art.bin>

Reads every page's content (paths under cm, q/Q and Form XObjects; gray, RGB and CMYK colours)
and its texts (from pypdf's text extraction, with their matrices) and writes "KVART001" records
in millimetres, one artwork layer per page, with notes for what it leaves out (images, shadings,
clipping). Exit codes: 0 the interchange file was written; 1 "art.error.txt" beside it says why
not; 2 Python 3.9+ or pypdf is missing (no error file).
"""

import sys

if sys.version_info < (3, 9):
    sys.exit(2)

import math
import os
import struct

try:
    from pypdf import PdfReader
    from pypdf.generic import ContentStream
except Exception:  # pypdf missing or broken
    sys.exit(2)

MM_PER_POINT = 25.4 / 72.0
CURVE_STEPS = 16
MAX_RECORDS = 200000
MAX_NOTES = 100
MAX_NOTE_BYTES = 4096
MAX_POINTS = 2000000
MAX_LOOPS = 99999
MAX_TEXT_BYTES = 1048576
MAX_COORDINATE = 1e12
MAX_FORM_DEPTH = 32

PATH, REGION, TEXT, CURVE = 1, 2, 3, 4


class ArtworkError(Exception):
    """A failure explained to the user through art.error.txt."""


def multiply(m, n):
    """m then n, as PDF matrices [a b c d e f] compose."""
    a, b, c, d, e, f = m
    p, q, r, s, t, u = n
    return [a * p + b * r, a * q + b * s, c * p + d * r, c * q + d * s,
            e * p + f * r + t, e * q + f * s + u]


def apply(m, x, y):
    return (m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5])


def numbers(operands):
    try:
        return [float(value) for value in operands]
    except (TypeError, ValueError):
        return None


def colour(components):
    """0xRRGGBB of a gray, RGB or CMYK colour; None for anything else (patterns, spot names)."""
    values = numbers(components)
    if values is None:
        return None
    values = [min(1.0, max(0.0, v)) for v in values]
    if len(values) == 1:
        rgb = values * 3
    elif len(values) == 3:
        rgb = values
    elif len(values) == 4:
        c, m, y, k = values
        rgb = [(1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k)]
    else:
        return None
    r, g, b = (int(round(v * 255)) for v in rgb)
    return (r << 16) | (g << 8) | b


class Artwork:
    """The records and notes of the file, kept within the format's limits."""

    def __init__(self):
        self.records = []
        self.notes = []
        self.points = 0
        self.truncated = False

    def note(self, text):
        data = text.encode("utf-8")[:MAX_NOTE_BYTES].decode("utf-8", "ignore")
        if data not in self.notes and len(self.notes) < MAX_NOTES:
            self.notes.append(data)

    def _room(self, points):
        if len(self.records) >= MAX_RECORDS or self.points + points > MAX_POINTS:
            if not self.truncated:
                self.truncated = True
                self.note("Artwork truncated at the interchange file's object or point limit.")
            return False
        self.points += points
        return True

    @staticmethod
    def _valid(points):
        return all(math.isfinite(v) and abs(v) <= MAX_COORDINATE for p in points for v in p)

    @staticmethod
    def _header(kind, rgb, layer):
        name = layer.encode("utf-8")[:1024]
        return struct.pack("<BII", kind, rgb, len(name)) + name

    @staticmethod
    def _loop(points, closed):
        data = struct.pack("<BI", 1 if closed else 0, len(points))
        return data + b"".join(struct.pack("<dd", x, y) for x, y in points)

    def add_path(self, kind, rgb, layer, points, closed):
        if len(points) < 2 or not self._valid(points) or not self._room(len(points)):
            return
        self.records.append(self._header(kind, rgb, layer) + struct.pack("<BI", 0, 1) +
                            self._loop(points, closed))

    def add_region(self, rgb, layer, loops, even_odd):
        loops = [loop for loop in loops if len(loop) >= 3 and self._valid(loop)][:MAX_LOOPS]
        if not loops or not self._room(sum(len(loop) for loop in loops)):
            return
        self.records.append(self._header(REGION, rgb, layer) +
                            struct.pack("<BI", 1 if even_odd else 0, len(loops)) +
                            b"".join(self._loop(loop, True) for loop in loops))

    def add_text(self, rgb, layer, x, y, height, rotation, text):
        data = text.encode("utf-8")[:MAX_TEXT_BYTES].decode("utf-8", "ignore").encode("utf-8")
        values = (x, y, height, rotation)
        if not data or not height > 0 or not self._valid([values]) or not self._room(0):
            return
        self.records.append(self._header(TEXT, rgb, layer) + struct.pack("<dddd", *values) +
                            struct.pack("<I", len(data)) + data)

    def write(self, path):
        if not self.records:
            raise ArtworkError("The artwork holds no paths, regions or texts Kalvenor can import.")
        with open(path, "wb") as out:
            out.write(b"KVART001" + struct.pack("<II", len(self.records), len(self.notes)))
            for note in self.notes:
                data = note.encode("utf-8")
                out.write(struct.pack("<I", len(data)) + data)
            for record in self.records:
                out.write(record)


class State:
    def __init__(self, ctm):
        self.ctm = ctm
        self.stroke = 0x000000
        self.fill = 0x000000

    def copy(self):
        other = State(list(self.ctm))
        other.stroke, other.fill = self.stroke, self.fill
        return other


class PageReader:
    """Walks one page's content, forms included, and adds its paths to the artwork."""

    def __init__(self, reader, artwork, layer, page_matrix):
        self.reader = reader
        self.artwork = artwork
        self.layer = layer
        self.page_matrix = page_matrix

    def walk(self, content, resources, ctm, depth=0):
        state = State(ctm)
        stack = []
        subpaths = []  # each: [points, closed, has_curve]
        current = None
        for operands, operator in content.operations:
            op = operator.decode("latin-1") if isinstance(operator, bytes) else str(operator)
            if op == "q":
                stack.append(state.copy())
            elif op == "Q":
                if stack:
                    state = stack.pop()
            elif op == "cm":
                m = numbers(operands)
                if m and len(m) == 6:
                    state.ctm = multiply(m, state.ctm)
            elif op in ("G", "RG", "K", "SC", "SCN"):
                rgb = colour(operands)
                if rgb is not None:
                    state.stroke = rgb
            elif op in ("g", "rg", "k", "sc", "scn"):
                rgb = colour(operands)
                if rgb is not None:
                    state.fill = rgb
            elif op == "m":
                p = numbers(operands)
                if p and len(p) == 2:
                    current = [[self.map(state, p[0], p[1])], False, False]
                    subpaths.append(current)
            elif op == "l":
                p = numbers(operands)
                if current and p and len(p) == 2:
                    current[0].append(self.map(state, p[0], p[1]))
            elif op in ("c", "v", "y"):
                self.curve(state, current, op, numbers(operands))
            elif op == "h":
                if current:
                    current[1] = True
            elif op == "re":
                r = numbers(operands)
                if r and len(r) == 4:
                    x, y, w, h = r
                    corners = [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]
                    current = [[self.map(state, *c) for c in corners], True, False]
                    subpaths.append(current)
                    current = None
            elif op in ("S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "n"):
                self.paint(state, op, subpaths)
                subpaths, current = [], None
            elif op in ("W", "W*"):
                self.artwork.note("Clipping paths were ignored; clipped artwork shows whole.")
            elif op == "sh":
                self.artwork.note("Shadings (gradients) were skipped.")
            elif op in ("INLINE IMAGE", "BI"):
                self.artwork.note("Images were skipped.")
            elif op == "Do" and operands:
                self.draw_object(operands[0], resources, state, depth)

    def map(self, state, x, y):
        px, py = apply(multiply(state.ctm, self.page_matrix), x, y)
        return (px * MM_PER_POINT, py * MM_PER_POINT)

    def curve(self, state, current, op, p):
        if not current or not p or len(p) != (4 if op in ("v", "y") else 6):
            return
        start = current[0][-1]
        ends = [self.map(state, p[i], p[i + 1]) for i in range(0, len(p), 2)]
        if op == "c":
            c1, c2, end = ends
        elif op == "v":
            c1, c2, end = start, ends[0], ends[1]
        else:
            c1, c2, end = ends[0], ends[1], ends[1]
        for step in range(1, CURVE_STEPS + 1):
            t = step / CURVE_STEPS
            u = 1 - t
            current[0].append(tuple(u * u * u * start[i] + 3 * u * u * t * c1[i] +
                                    3 * u * t * t * c2[i] + t * t * t * end[i] for i in (0, 1)))
        current[2] = True

    def paint(self, state, op, subpaths):
        if op == "n":
            return
        fills = op in ("f", "F", "f*", "B", "B*", "b", "b*")
        strokes = op in ("S", "s", "B", "B*", "b", "b*")
        closes = op in ("s", "b", "b*")
        if fills:
            self.artwork.add_region(state.fill, self.layer, [s[0] for s in subpaths],
                                    op.endswith("*"))
        if strokes:
            for points, closed, has_curve in subpaths:
                self.artwork.add_path(CURVE if has_curve else PATH, state.stroke, self.layer,
                                      points, closed or closes)

    def draw_object(self, name, resources, state, depth):
        try:
            xobject = resources["/XObject"][name].get_object()
        except (KeyError, TypeError, AttributeError):
            return
        subtype = xobject.get("/Subtype")
        if subtype == "/Image":
            self.artwork.note("Images were skipped.")
            return
        if subtype != "/Form":
            return
        if depth >= MAX_FORM_DEPTH:
            self.artwork.note("Form XObjects nested too deeply were skipped.")
            return
        matrix = numbers(xobject.get("/Matrix", [1, 0, 0, 1, 0, 0])) or [1, 0, 0, 1, 0, 0]
        inner = xobject.get("/Resources")
        inner = inner.get_object() if inner is not None else resources
        self.walk(ContentStream(xobject, self.reader), inner, multiply(matrix, state.ctm),
                  depth + 1)


def page_texts(page, artwork, layer, origin):
    def visit(text, cm, tm, font, size):
        content = " ".join(text.split())
        if not content:
            return
        m = multiply(numbers(tm) or [1, 0, 0, 1, 0, 0], numbers(cm) or [1, 0, 0, 1, 0, 0])
        scale = math.hypot(m[2], m[3]) or 1.0
        height = float(size or 0) * scale * MM_PER_POINT
        x, y = apply(origin, m[4], m[5])
        artwork.add_text(0x000000, layer, x * MM_PER_POINT, y * MM_PER_POINT, height,
                         math.atan2(m[1], m[0]), content)

    page.extract_text(visitor_text=visit)


def convert(source, artwork):
    with open(source, "rb") as handle:
        head = handle.read(1024)
    if b"%PDF-" not in head:
        if head.startswith(b"%!PS"):
            raise ArtworkError("This .ai file is PostScript, not PDF-compatible; save it with "
                               "PDF compatibility and import it again.")
        raise ArtworkError("The file is not a PDF or PDF-compatible AI file.")
    encrypted = ArtworkError("Encrypted PDF/AI files cannot be imported; save an unprotected copy.")
    try:
        reader = PdfReader(source)
    except Exception:
        # Some encryptions already fail while the trailer is read.
        with open(source, "rb") as handle:
            if b"/Encrypt" in handle.read():
                raise encrypted
        raise
    if reader.is_encrypted:
        raise encrypted
    for number, page in enumerate(reader.pages, start=1):
        layer = "Page %d" % number
        box = page.mediabox
        # The page's lower-left corner becomes the drawing origin.
        origin = [1, 0, 0, 1, -float(box.left), -float(box.bottom)]
        contents = page.get_contents()
        if contents is not None:
            resources = page.get("/Resources")
            resources = resources.get_object() if resources is not None else {}
            PageReader(reader, artwork, layer, origin).walk(
                ContentStream(contents, reader), resources, [1, 0, 0, 1, 0, 0])
        page_texts(page, artwork, layer, origin)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: pdf_ai_import.py <artwork> <art.bin>\n")
        return 1
    source, target = argv[1], argv[2]
    error_file = os.path.join(os.path.dirname(target), "art.error.txt")
    artwork = Artwork()
    try:
        convert(source, artwork)
        artwork.write(target)
        return 0
    except Exception as failure:  # every failure reaches the user as the error file's text
        message = str(failure) if isinstance(failure, ArtworkError) else (
            "PDF/AI artwork could not be read: %s" % failure)
        with open(error_file, "w", encoding="utf-8") as out:
            out.write(message)
        if os.path.exists(target):
            os.remove(target)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
