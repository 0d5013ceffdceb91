#!/usr/bin/python3
"""The fidelity check on three small drawings, against pictures this test draws itself.

Each fixture's SVG export and review snapshot are scored by scripts/fidelity_check.py against a
reference SVG written here (what the drawing must look like over the same box and pixel size) and
drawn by rsvg-convert, so no matplotlib is needed. The scoring itself is checked on masks built
here: identical masks score 1, disjoint ones 0, a shift within the tolerance still scores 1.

Usage: fidelity_check_test.py <build folder>
"""

import importlib.util
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "scripts"))
import fidelity_check  # noqa: E402

FIXTURES = HERE / "fidelity_fixtures"
BUILD = None
# NanumGothic's line height and capital height in ems, as the screen lays a text out: a text's
# height is that of its capitals.
LINE = 1.15
CAPITALS = 0.74


def reference_svg(picture, background, body):
    """An SVG of the picture's box at its pixel size; body is in drawing units, y up."""
    min_x, min_y, max_x, max_y = picture.box
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{picture.width}" '
            f'height="{picture.height}" viewBox="{min_x} {-max_y} {max_x - min_x} '
            f'{max_y - min_y}" preserveAspectRatio="none" '
            f'stroke-width="{(max_x - min_x) / picture.width}">'
            f'<rect x="{min_x}" y="{-max_y}" width="{max_x - min_x}" height="{max_y - min_y}" '
            f'fill="{fidelity_check.hex_colour(background)}"/>{body}</svg>')


def ink(background):
    return "#000000" if background == fidelity_check.PAPER else "#FFFFFF"


def line(a, b, colour):
    return f'<line x1="{a[0]}" y1="{-a[1]}" x2="{b[0]}" y2="{-b[1]}" stroke="{colour}"/>'



def text(x, baseline, height, content, colour):
    return (f'<text x="{x}" y="{-baseline}" font-family="NanumGothic" font-size="{height / CAPITALS}" '
            f'fill="{colour}">{content}</text>')


def white_line(background):
    return line((0, 0), (100, 50), ink(background))


def mtext_paragraphs(background):
    colour = ink(background)
    frame = "".join(line(a, b, colour) for a, b in (((0, 0), (200, 0)), ((200, 0), (200, 60)),
                                                   ((200, 60), (0, 60)), ((0, 60), (0, 0))))
    # The MTEXT hangs from its insertion point, its top-left corner: the first baseline one text
    # height below it. The font and colour codes are resolved away, as on screen.
    first = 25 - 8
    return (frame + text(10, first, 8, "First", colour) +
            text(10, first - 8 * LINE / CAPITALS, 8, "Second line", colour))


def mirrored_insert(background):
    colour = ink(background)
    # The block's lines (0, 0)-(30, 0) and (0, 0)-(0, 20), mirrored across the y axis onto the
    # insertion point (60, 10) of the object coordinates, which is (-60, 10) in the world.
    return (line((-100, 0), (0, 0), colour) + line((-60, 10), (-90, 10), colour) +
            line((-60, 10), (-60, 30), colour))


def drawn_reference(draw):
    def reference(_dxf, requests):
        for picture, background, png in requests:
            svg = Path(png).with_suffix(".svg")
            svg.write_text(reference_svg(picture, background, draw(background)), encoding="utf-8")
            failure = fidelity_check.rasterise_svg(svg, picture, png)
            if failure:
                return failure
        return None
    return reference


class FixturesLookLikeTheirDrawings(unittest.TestCase):
    def check(self, name, draw):
        with tempfile.TemporaryDirectory() as out:
            row = fidelity_check.check_drawing(FIXTURES / f"{name}.dxf", BUILD, out, 400,
                                               reference=drawn_reference(draw))
            self.assertEqual(row["note"], "")
            for picture in ("svg", "snapshot"):
                with self.subTest(picture=picture):
                    precision, recall, f1, ours, theirs = row[picture]
                    self.assertGreater(theirs, 0)
                    self.assertGreaterEqual(f1, 0.9, f"{picture}: P {precision:.2f} "
                                                     f"R {recall:.2f}, {ours} ink pixels")
                    self.assertTrue((Path(out) / f"{name}.{picture}.png").is_file())

    def test_a_by_layer_white_line_prints_black(self):
        self.check("white_line", white_line)

    def test_mtext_paragraphs_as_the_screen_lays_them_out(self):
        self.check("mtext_paragraphs", mtext_paragraphs)

    def test_a_mirrored_insert_of_layer_0_content(self):
        self.check("mirrored_insert", mirrored_insert)


class Scoring(unittest.TestCase):
    def test_scores_of_known_masks(self):
        width = 20
        square = [0] * 5 + [0b1111 << 8] * 4 + [0] * 11
        moved = [0] * 6 + [0b1111 << 10] * 4 + [0] * 10  # within 2 pixels
        far = [0] * 14 + [0b1111] * 4 + [0] * 2
        cases = [("same", square, square, 1.0), ("shifted within tolerance", square, moved, 1.0),
                 ("disjoint", square, far, 0.0), ("nothing of ours", [0] * 20, square, 0.0)]
        for name, ours, reference, f1 in cases:
            with self.subTest(name):
                self.assertAlmostEqual(fidelity_check.score(ours, reference, width)[2], f1)
        # Half of our ink lies away from the reference: precision 0.5, recall 1.
        half = [row | (row << 8) for row in square]
        precision, recall, _, _, _ = fidelity_check.score(half, square, width)
        self.assertAlmostEqual(precision, 0.5)
        self.assertAlmostEqual(recall, 1.0)


class ReferenceGeometry(unittest.TestCase):
    def test_the_box_in_the_drawings_units(self):
        box = (0.0, -2540.0, 1000.0, 2540.0)
        cases = [("unitless", 0, box), ("millimetres", 4, box),
                 ("metres", 6, (0.0, -2.54, 1.0, 2.54)),
                 ("inches", 1, (0.0, -100.0, 1000 / 25.4, 100.0)),
                 ("an unknown code", 99, box), ("not a number", "x", box)]
        for name, insunits, expected in cases:
            with self.subTest(name):
                for value, want in zip(fidelity_check.drawing_box(box, insunits), expected):
                    self.assertAlmostEqual(value, want)

    def test_the_units_the_file_names(self):
        with tempfile.TemporaryDirectory() as out:
            cases = [("millimetres", (FIXTURES / "white_line.dxf").read_text(), 4),
                     ("metres", "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n6\n0\nENDSEC\n", 6),
                     ("none: the reader's default does not count", "0\nSECTION\n2\nENTITIES\n", 0),
                     ("not a number", "9\n$INSUNITS\n70\nsix\n0\nENDSEC\n", 0)]
            for name, text, code in cases:
                with self.subTest(name):
                    path = Path(out) / "drawing.dxf"
                    path.write_text(text)
                    self.assertEqual(fidelity_check.file_insunits(path), code)

    def test_the_figure_has_the_pictures_pixels(self):
        # The back end makes int(inches x 100) pixels of a figure at 100 dots an inch.
        for width, height in ((1, 1), (405, 406), (1024, 959), (333, 1023)):
            with self.subTest(width=width, height=height):
                picture = fidelity_check.Picture((0, 0, 1, 1), width, height)
                inches = fidelity_check.figure_inches(picture)
                self.assertEqual((int(inches[0] * 100), int(inches[1] * 100)), (width, height))


@unittest.skipUnless(importlib.util.find_spec("matplotlib") and importlib.util.find_spec("ezdxf"),
                     "the reference needs python3-matplotlib and python3-ezdxf")
class EzdxfReference(unittest.TestCase):
    def test_white_by_layer_lines_draw_in_the_pages_foreground(self):
        # The fixture's line runs from (0, 0) to (100, 50) on layer "0" of ACI 7.
        picture = fidelity_check.Picture((-10.0, -10.0, 110.0, 60.0), 240, 140)
        with tempfile.TemporaryDirectory() as out:
            requests = [(picture, background, Path(out) / f"{index}.png")
                        for index, background in enumerate((fidelity_check.PAPER,
                                                            fidelity_check.SNAPSHOT_BACKGROUND))]
            fidelity_check.ezdxf_reference(FIXTURES / "white_line.dxf", requests)
            for picture, background, png in requests:
                with self.subTest(background=background):
                    width, height, masks = fidelity_check.mask_of(png, background)
                    self.assertEqual((width, height), (240, 140))
                    self.assertGreater(fidelity_check.count(masks), 100)


if __name__ == "__main__":
    BUILD = sys.argv.pop(1)
    unittest.main()
