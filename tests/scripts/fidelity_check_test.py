#!/usr/bin/python3
"""The fidelity check on small drawings, against pictures this test draws itself and ezdxf's.

Each fixture's SVG export and review snapshot are scored by scripts/fidelity_check.py against a
reference SVG written here (what the drawing must look like over the box and pixel size asked
for) and drawn by rsvg-convert; the cases the measure must not flatter are planted in those
references: content the program dropped far off, a drawing it refuses, a side that draws
nothing, colours swapped. The scoring and the colour classes are checked on pictures built
here, and ezdxf's own reference (python3-matplotlib) on the fixtures; without matplotlib those
tests are skipped and the program exits 77, which CTest shows as skipped.

Usage: fidelity_check_test.py <build folder>
"""

import importlib.util
import subprocess
import sys
import tempfile
import types
import unittest
from pathlib import Path

import numpy

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "scripts"))
import fidelity_check  # noqa: E402
import fidelity_pictures  # noqa: E402
import fidelity_reference  # noqa: E402
from fidelity_check import (BOTH_EMPTY, MEASURED, NO_TWIN, NOT_MEASURED, OURS_EMPTY,  # noqa: E402
                            REFERENCE_EMPTY, REFUSED, Outcome)

FIXTURES = HERE / "fidelity_fixtures"
BUILD = None
SKIPPED = 77
# NanumGothic's line height and capital height in ems, as the screen lays a text out: a text's
# height is that of its capitals.
LINE = 1.15
CAPITALS = 0.74
HAS_EZDXF = importlib.util.find_spec("ezdxf") is not None
HAS_MATPLOTLIB = importlib.util.find_spec("matplotlib") is not None


def reference_svg(picture, background, body):
    """An SVG of the picture's box at its pixel size; body is in drawing units, y up."""
    min_x, min_y, max_x, max_y = picture.box
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{picture.width}" '
            f'height="{picture.height}" viewBox="{min_x} {-max_y} {max_x - min_x} '
            f'{max_y - min_y}" preserveAspectRatio="none" '
            f'stroke-width="{(max_x - min_x) / picture.width}">'
            f'<rect x="{min_x}" y="{-max_y}" width="{max_x - min_x}" height="{max_y - min_y}" '
            f'fill="{fidelity_pictures.hex_colour(background)}"/>{body}</svg>')


def ink(background):
    return "#000000" if background == fidelity_check.PAPER else "#FFFFFF"


def line(a, b, colour):
    return f'<line x1="{a[0]}" y1="{-a[1]}" x2="{b[0]}" y2="{-b[1]}" stroke="{colour}"/>'


def text(x, baseline, height, content, colour):
    return (f'<text x="{x}" y="{-baseline}" font-family="NanumGothic" '
            f'font-size="{height / CAPITALS}" fill="{colour}">{content}</text>')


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
    # The block's layer 0 content takes the insert's layer, RED.
    return (line((-100, 0), (0, 0), colour) + line((-60, 10), (-90, 10), "#FF0000") +
            line((-60, 10), (-60, 30), "#FF0000"))


def with_far_off_line(background):
    """The white line and one more far off, which the fixture does not hold: as if the program
    had dropped it."""
    return white_line(background) + line((5000, 5000), (5100, 5050), ink(background))


def red_and_blue(red, blue):
    def draw(_background):
        return line((0, 0), (100, 20), red) + line((0, 40), (100, 60), blue)
    return draw


def nothing(_background):
    return ""


class DrawnReference:
    """Stands in for ezdxf's reference: draws body over the picture asked for or, without one,
    over its extents (millimetres, None for a body of nothing) joined with the cover."""

    def __init__(self, body, extents):
        self.body = body
        self.extents = extents

    def __call__(self):
        return self

    def __enter__(self):
        return self

    def __exit__(self, *_):
        return None

    def draw(self, _dxf, background, png, picture=None, cover=None, max_side=1024):
        if picture is None:
            frame = fidelity_pictures.union_box(self.extents, cover)
            if frame is None:
                return self.extents, None, 0
            picture = fidelity_pictures.fit_picture(frame, max_side)
        svg = Path(png).with_suffix(".svg")
        svg.write_text(reference_svg(picture, background, self.body(background)),
                       encoding="utf-8")
        failure = fidelity_check.rasterise_svg(svg, picture, png)
        if failure:
            raise fidelity_reference.ReferenceFailure(failure)
        return self.extents, picture, 0


def check(fixture, body, extents, out=None, twin=None):
    return fidelity_check.check_drawing(fixture, BUILD, out, 400, twin=twin,
                                        reference=DrawnReference(body, extents))


class FixturesLookLikeTheirDrawings(unittest.TestCase):
    def test_fixtures_score_high_in_both_pictures(self):
        cases = [("a by-layer white line prints black", "white_line", white_line,
                  (0, 0, 100, 50)),
                 ("MTEXT paragraphs as the screen lays them out", "mtext_paragraphs",
                  mtext_paragraphs, (0, 0, 200, 60)),
                 ("a mirrored insert of layer 0 content", "mirrored_insert", mirrored_insert,
                  (-100, 0, 0, 30))]
        for name, fixture, body, extents in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as out:
                row = check(FIXTURES / f"{fixture}.dxf", body, extents, out)
                self.assertEqual(row["note"], "")
                for key in fidelity_check.PICTURES:
                    outcome = row[key]
                    self.assertEqual(outcome.state, MEASURED, f"{key}: {outcome.reason}")
                    comparison = outcome.comparison
                    self.assertGreaterEqual(comparison.f1, 0.9,
                                            f"{key}: P {comparison.precision:.2f} "
                                            f"R {comparison.recall:.2f}")
                    self.assertGreaterEqual(comparison.colour_agreement, 0.9, key)
                    self.assertTrue((Path(out) / f"{fixture}.dxf.{key}.png").is_file())


class WhatTheMeasureCannotMiss(unittest.TestCase):
    def test_content_the_program_drops_far_off_counts(self):
        # Drawn over our own extents alone, the far line would lie outside the frame and the
        # drawing would score 1.
        row = check(FIXTURES / "white_line.dxf", with_far_off_line, (0, 0, 5100, 5050))
        for key in fidelity_check.PICTURES:
            with self.subTest(key):
                comparison = row[key].comparison
                self.assertEqual(row[key].state, MEASURED)
                self.assertGreater(comparison.precision, 0.9)
                self.assertLess(comparison.recall, 0.75)
                self.assertLess(comparison.f1, 0.85)

    def test_refused_and_empty_drawings_are_named_and_never_perfect(self):
        line_box = (0, 0, 100, 50)
        cases = [("the program refuses it", "cut_short", white_line, line_box, REFUSED,
                  {"svg": "not imported: truncated DXF value line",
                   "snapshot": "no snapshot: import failed: truncated DXF value line"}),
                 ("refused where the reference draws nothing", "cut_short", nothing, None,
                  BOTH_EMPTY, {}),
                 ("the program draws nothing", "off_layer_line", white_line, line_box,
                  OURS_EMPTY, {}),
                 ("the reference draws nothing", "white_line", nothing, None, REFERENCE_EMPTY,
                  {}),
                 ("neither draws anything", "off_layer_line", nothing, None, BOTH_EMPTY, {})]
        for name, fixture, body, extents, state, reasons in cases:
            with self.subTest(name):
                row = check(FIXTURES / f"{fixture}.dxf", body, extents)
                for key in fidelity_check.PICTURES:
                    self.assertEqual(row[key].state, state, f"{key}: {row[key].reason}")
                    self.assertEqual(row[key].f1, 0.0, key)
                    if key in reasons:
                        self.assertEqual(row[key].reason, reasons[key])

    def test_colour_agreement_sees_swapped_colours(self):
        red, blue = "#FF0000", "#0000FF"
        cases = [("as the file says", red_and_blue(red, blue), 0.9, 1.0),
                 ("swapped", red_and_blue(blue, red), 0.0, 0.1)]
        for name, body, lowest, highest in cases:
            with self.subTest(name):
                row = check(FIXTURES / "red_blue_lines.dxf", body, (0, 0, 100, 60))
                for key in fidelity_check.PICTURES:
                    comparison = row[key].comparison
                    self.assertGreaterEqual(comparison.f1, 0.9, key)
                    self.assertGreaterEqual(comparison.colour_agreement, lowest, key)
                    self.assertLessEqual(comparison.colour_agreement, highest, key)

    def test_a_dwg_is_measured_against_its_dxf_twin(self):
        with tempfile.TemporaryDirectory() as folder:
            dwg = Path(folder) / "white_line.dwg"
            commands = (f'IMPORTDXF "{FIXTURES / "white_line.dxf"}"\nEXPORTDWG "{dwg}"\nQUIT\n')
            done = subprocess.run([str(Path(BUILD) / "bin" / "kalvenor_cli")], input=commands,
                                  capture_output=True, text=True, timeout=300, check=True)
            self.assertTrue(dwg.is_file(), done.stdout)
            twin = fidelity_check.twin_of(dwg, [FIXTURES])
            self.assertEqual(twin, FIXTURES / "white_line.dxf")
            row = check(dwg, white_line, (0, 0, 100, 50), twin=twin)
            self.assertEqual((row["kind"], row["note"]), ("dwg", "against white_line.dxf"))
            self.assertEqual(row["svg"].state, MEASURED, row["svg"].reason)
            self.assertGreaterEqual(row["svg"].f1, 0.9)
            # Without a twin nothing is drawn and the drawing is counted as such.
            alone = check(dwg, white_line, (0, 0, 100, 50))
            self.assertEqual([alone[key].state for key in fidelity_check.PICTURES],
                             [NO_TWIN, NO_TWIN])

    def test_twins_are_found_by_name(self):
        with tempfile.TemporaryDirectory() as folder:
            for name in ("plan.dxf", "sample_AC1015_ascii.dxf", "sample_AC1015_binary.dxf",
                         "Other.DXF", "lonely.dwg"):
                (Path(folder) / name).write_text("0\nEOF\n")
            cases = [("plan.dwg", "plan.dxf"), ("sample_AC1015.dwg", "sample_AC1015_ascii.dxf"),
                     ("other.dwg", "Other.DXF"), ("lonely.dwg", None)]
            for dwg, twin in cases:
                with self.subTest(dwg):
                    found = fidelity_check.twin_of(Path(folder) / dwg, [folder])
                    self.assertEqual(found.name if found else None, twin)


def outcome(state, f1=None, colour=None):
    if state != MEASURED:
        return Outcome(state, "why")
    return Outcome(state, comparison=types.SimpleNamespace(f1=f1, colour_agreement=colour,
                                                           precision=f1, recall=f1))


class Report(unittest.TestCase):
    def test_the_mean_counts_refusals_and_empty_sides_and_names_what_it_left_out(self):
        def row(kind, state, f1=None, colour=None):
            return {"name": f"{state.replace(' ', '_')}.{kind}", "kind": kind, "note": "",
                    "svg": outcome(state, f1, colour), "snapshot": outcome(state, f1, colour)}
        rows = [row("dxf", MEASURED, 1.0, 0.5), row("dxf", MEASURED, 0.5, 1.0),
                row("dxf", REFUSED), row("dxf", OURS_EMPTY), row("dxf", BOTH_EMPTY),
                row("dxf", NOT_MEASURED), row("dwg", MEASURED, 0.9, 1.0), row("dwg", NO_TWIN)]
        lines = fidelity_check.summaries(rows)
        self.assertEqual(lines[0], "svg all: mean F1 0.480 over 5 scored (3 measured, 1 refused, "
                                   "1 ours empty, 0 reference empty as 0); median 0.500; "
                                   "3 below 0.8; mean F1 of the measured alone 0.800; "
                                   "colour agreement 0.833 over 3; not scored: 1 both empty, "
                                   "1 not measured, 1 no twin")
        self.assertTrue(lines[1].startswith("svg DXF: mean F1 0.375 over 4 scored"), lines[1])
        self.assertTrue(lines[2].startswith("svg DWG: mean F1 0.900 over 1 scored"), lines[2])
        self.assertTrue(lines[2].endswith("not scored: 1 no twin"), lines[2])
        self.assertEqual([line.split()[0] for line in lines], ["svg"] * 3 + ["snapshot"] * 3)
        # Worst first; what was not scored is not among them.
        low = fidelity_check.low_scores(rows)
        self.assertEqual([line.split()[0] for line in low],
                         ["refused.dxf", "ours_empty.dxf", "measured.dxf"])
        self.assertIn(" 0.50 ", low[2])


def picture_of(mask, colour=(0, 0, 0)):
    rgb = numpy.full(mask.shape + (3,), 255, dtype=numpy.uint8)
    rgb[mask] = colour
    return rgb


def mask_of(rows, width=20):
    return numpy.array([[bool(bits >> (width - 1 - x) & 1) for x in range(width)]
                        for bits in rows])


class Scoring(unittest.TestCase):
    def test_scores_of_known_masks(self):
        square = [0] * 5 + [0b1111 << 8] * 4 + [0] * 11
        moved = [0] * 6 + [0b1111 << 10] * 4 + [0] * 10  # within 2 pixels
        far = [0] * 14 + [0b1111] * 4 + [0] * 2
        cases = [("same", square, square, 1.0), ("shifted within tolerance", square, moved, 1.0),
                 ("disjoint", square, far, 0.0), ("nothing of ours", [0] * 20, square, 0.0),
                 ("two empty pictures are no perfect score", [0] * 20, [0] * 20, 0.0)]
        for name, ours, reference, f1 in cases:
            with self.subTest(name):
                comparison = fidelity_pictures.Comparison(picture_of(mask_of(ours)),
                                                          picture_of(mask_of(reference)),
                                                          fidelity_check.PAPER)
                self.assertAlmostEqual(comparison.f1, f1)
        # Half of our ink lies away from the reference: precision 0.5, recall 1.
        half = [row | (row << 8) for row in square]
        comparison = fidelity_pictures.Comparison(picture_of(mask_of(half)),
                                                  picture_of(mask_of(square)),
                                                  fidelity_check.PAPER)
        self.assertAlmostEqual(comparison.precision, 0.5)
        self.assertAlmostEqual(comparison.recall, 1.0)

    def test_colour_classes(self):
        cases = [("black", (0, 0, 0), 0), ("white", (255, 255, 255), 0),
                 ("grey", (128, 128, 128), 0), ("a warm grey", (130, 128, 115), 0),
                 ("a faint fringe of a red line", (255, 227, 227), 1), ("red", (255, 0, 0), 1),
                 ("orange stays red", (255, 100, 0), 1), ("yellow", (255, 255, 0), 2),
                 ("green", (0, 255, 0), 3), ("cyan", (0, 255, 255), 4), ("blue", (0, 0, 255), 5),
                 ("magenta", (255, 0, 255), 6), ("rose stays magenta", (255, 0, 160), 6),
                 ("dark red on the snapshot's background", (145, 17, 17), 1)]
        pixels = numpy.array([[colour for _, colour, _ in cases]], dtype=numpy.uint8)
        classes = fidelity_pictures.colour_classes(pixels)[0]
        for (name, _, expected), found in zip(cases, classes):
            with self.subTest(name):
                self.assertEqual(found, expected)


class ReferenceGeometry(unittest.TestCase):
    def test_the_box_in_the_drawings_units(self):
        box = (0.0, -2540.0, 1000.0, 2540.0)
        cases = [("unitless", 0, box), ("millimetres", 4, box),
                 ("metres", 6, (0.0, -2.54, 1.0, 2.54)),
                 ("inches", 1, (0.0, -100.0, 1000 / 25.4, 100.0)),
                 ("an unknown code", 99, box), ("not a number", "x", box)]
        for name, insunits, expected in cases:
            with self.subTest(name):
                drawn = fidelity_reference.drawing_box(box, insunits)
                for value, want in zip(drawn, expected):
                    self.assertAlmostEqual(value, want)
                for value, want in zip(fidelity_reference.millimetre_box(drawn, insunits), box):
                    self.assertAlmostEqual(value, want)

    def test_the_units_the_file_names(self):
        with tempfile.TemporaryDirectory() as out:
            cases = [("millimetres", (FIXTURES / "white_line.dxf").read_text(), 4),
                     ("metres", "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n6\n0\nENDSEC\n", 6),
                     ("none: the reader's default does not count", "0\nSECTION\n2\nENTITIES\n", 0),
                     ("not a number", "9\n$INSUNITS\n70\nsix\n0\nENDSEC\n", 0)]
            for name, content, code in cases:
                with self.subTest(name):
                    path = Path(out) / "drawing.dxf"
                    path.write_text(content)
                    self.assertEqual(fidelity_reference.file_insunits(path), code)
            # A binary DXF names its units in binary groups.
            import ezdxf
            drawing = ezdxf.new("R2000")
            drawing.header["$INSUNITS"] = 6
            binary = Path(out) / "binary.dxf"
            drawing.saveas(binary, fmt="bin")
            self.assertEqual(fidelity_reference.file_insunits(binary), 6)

    def test_the_figure_has_the_pictures_pixels(self):
        # The back end makes int(inches x 100) pixels of a figure at 100 dots an inch.
        for width, height in ((1, 1), (405, 406), (1024, 959), (333, 1023)):
            with self.subTest(width=width, height=height):
                picture = fidelity_pictures.Picture((0, 0, 1, 1), width, height)
                inches = fidelity_reference.figure_inches(picture)
                self.assertEqual((int(inches[0] * 100), int(inches[1] * 100)), (width, height))

    def test_a_frame_holds_both_boxes_and_its_margin(self):
        frame = fidelity_pictures.fit_picture(
            fidelity_pictures.union_box((0, 0, 100, 50), None, (1000, -20, 1100, 30)), 400)
        self.assertEqual((frame.width, frame.height), (400, 33))
        for value, want in zip(frame.box, (-11, -31, 1111, 61)):
            self.assertAlmostEqual(value, want)
        point = fidelity_pictures.fit_picture((5, 5, 5, 5), 100)
        self.assertEqual((point.box, point.width, point.height), ((4, 4, 6, 6), 100, 100))


class SnapshotDetail(unittest.TestCase):
    def test_a_snapshot_grows_to_the_detail_of_the_picture_wanted(self):
        wanted = fidelity_pictures.Picture((0, 0, 100, 50), 1000, 500)  # 10 pixels a unit
        cases = [("as fine", (0, 0, 100, 50), 1000, 500, 1.0),
                 ("twice as coarse", (-50, -25, 150, 75), 1000, 500, 2.0),
                 ("coarser than the growth limit allows", (0, 0, 10000, 5000), 1000, 500, 4.0),
                 ("finer", (0, 0, 50, 25), 1000, 500, 0.5)]
        for name, box, width, height, growth in cases:
            with self.subTest(name):
                snapshot = fidelity_pictures.Picture(box, width, height)
                self.assertAlmostEqual(fidelity_check.snapshot_growth(wanted, snapshot), growth)


@unittest.skipUnless(HAS_EZDXF, "taking texts out needs python3-ezdxf")
class TextsTakenOut(unittest.TestCase):
    def test_texts_go_from_model_space_blocks_and_inserts(self):
        import ezdxf
        document = ezdxf.new()
        block = document.blocks.new("TAG")
        block.add_line((0, 0), (1, 0))
        block.add_text("in a block")
        block.add_attdef("NAME", (0, 1))
        space = document.modelspace()
        space.add_line((0, 0), (10, 10))
        space.add_text("loose")
        space.add_mtext("paragraphs")
        space.add_blockref("TAG", (5, 5)).add_attrib("NAME", "value")
        with tempfile.TemporaryDirectory() as folder:
            source, target = Path(folder) / "texts.dxf", Path(folder) / "without.dxf"
            document.saveas(source)
            fidelity_reference.drawing_without_texts(source, target)
            kept = ezdxf.readfile(target)
            self.assertEqual(sorted(entity.dxftype() for entity in kept.modelspace()),
                             ["INSERT", "LINE"])
            self.assertEqual([entity.dxftype() for entity in kept.blocks.get("TAG")], ["LINE"])
            self.assertEqual(list(kept.modelspace().query("INSERT")[0].attribs), [])


@unittest.skipUnless(HAS_EZDXF and HAS_MATPLOTLIB,
                     "the reference needs python3-matplotlib and python3-ezdxf")
class EzdxfReference(unittest.TestCase):
    def test_white_by_layer_lines_draw_in_the_pages_foreground(self):
        # The fixture's line runs from (0, 0) to (100, 50) on layer "0" of ACI 7.
        picture = fidelity_pictures.Picture((-10.0, -10.0, 110.0, 60.0), 240, 140)
        with tempfile.TemporaryDirectory() as out:
            for background in (fidelity_check.PAPER, fidelity_check.SNAPSHOT_BACKGROUND):
                with self.subTest(background=background):
                    png = Path(out) / "reference.png"
                    extents, drawn, left_out = fidelity_reference.draw_reference(
                        FIXTURES / "white_line.dxf", background, png, picture=picture)
                    self.assertIs(drawn, picture)
                    self.assertEqual(left_out, 0)
                    for value, want in zip(extents, (0, 0, 100, 50)):
                        self.assertAlmostEqual(value, want)
                    rgb = fidelity_pictures.read_rgb(png, background)
                    self.assertEqual(rgb.shape, (140, 240, 3))
                    ink = fidelity_pictures.ink_of(rgb, background)
                    self.assertGreater(int(ink.sum()), 100)
                    self.assertEqual(set(fidelity_pictures.colour_classes(rgb)[ink]), {0})

    def test_without_a_picture_the_frame_joins_what_it_draws_and_the_cover(self):
        with tempfile.TemporaryDirectory() as out:
            png = Path(out) / "reference.png"
            _, picture, _ = fidelity_reference.draw_reference(
                FIXTURES / "white_line.dxf", fidelity_check.PAPER, png,
                cover=(1000, 1000, 1100, 1050), max_side=300)
            self.assertLess(picture.box[0], 0)
            self.assertLess(picture.box[1], 0)
            self.assertGreater(picture.box[2], 1100)
            self.assertGreater(picture.box[3], 1050)
            self.assertEqual(max(picture.width, picture.height), 300)
            self.assertEqual(fidelity_pictures.read_rgb(png, fidelity_check.PAPER).shape,
                             (picture.height, picture.width, 3))

    def test_what_the_add_on_alone_gets_wrong_does_not_blank_the_reference(self):
        import ezdxf

        def missing_layer(document):
            document.modelspace().add_line((0, 0), (100, 50), dxfattribs={"layer": "NOWHERE"})

        def block_holding_itself(document):
            loop = document.blocks.new("LOOP")
            loop.add_blockref("LOOP", (0, 0))
            document.modelspace().add_line((0, 0), (100, 50))
            document.modelspace().add_blockref("LOOP", (0, 0))

        def insert_flat_in_z(document):
            # ezdxf refuses to write a Z scale of 0: a scale of 7 is written and replaced.
            document.blocks.new("INNER").add_line((0, 0), (100, 50))
            document.blocks.new("FLAT").add_blockref("INNER", (0, 0))
            document.modelspace().add_blockref("FLAT", (0, 0), dxfattribs={"zscale": 7.0})

        # A layer the table lacks draws as ACI 7, not white on any page; an insert of Z scale 0
        # draws as seen from above; an entity the add-on raises on is left out and counted, the
        # rest still drawn.
        cases = [("a layer the table lacks", missing_layer, False),
                 ("an insert of Z scale 0", insert_flat_in_z, False),
                 ("a block that holds itself", block_holding_itself, True)]
        for name, build, fails in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as out:
                document = ezdxf.new(units=4)
                build(document)
                drawing = Path(out) / "drawing.dxf"
                document.saveas(drawing)
                drawing.write_text(drawing.read_text().replace("\n 43\n7.0\n", "\n 43\n0.0\n"))
                png = Path(out) / "reference.png"
                _, picture, left_out = fidelity_reference.draw_reference(
                    Path(out) / "drawing.dxf", fidelity_check.PAPER, png, max_side=200)
                self.assertEqual(left_out > 0, fails, left_out)
                rgb = fidelity_pictures.read_rgb(png, fidelity_check.PAPER)
                ink = fidelity_pictures.ink_of(rgb, fidelity_check.PAPER)
                self.assertGreater(int(ink.sum()), 150)
                self.assertEqual(set(fidelity_pictures.colour_classes(rgb)[ink]), {0})

    def test_points_sized_relative_to_the_view_take_their_share_of_the_picture(self):
        import ezdxf
        # A point's figure ($PDMODE 3, an X reaching its size out from the point) takes its
        # share of the view's height, wherever the picture's box comes from: given, or found
        # from the drawing and the cover.
        picture = fidelity_pictures.Picture((0.0, 0.0, 100.0, 50.0), 400, 200)
        cases = [("size 0 is 5 %", 0.0, 0.05, picture, None),
                 ("a negative size is a percentage", -20.0, 0.2, picture, None),
                 ("the box of the cover", -20.0, 0.2, None, (0.0, 0.0, 100.0, 50.0))]
        for name, pdsize, share, given, cover in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as out:
                document = ezdxf.new(units=4)
                document.header["$PDMODE"] = 3
                document.header["$PDSIZE"] = pdsize
                document.modelspace().add_point((50, 25))
                document.saveas(Path(out) / "points.dxf")
                png = Path(out) / "reference.png"
                _, drawn, _ = fidelity_reference.draw_reference(
                    Path(out) / "points.dxf", fidelity_check.PAPER, png, picture=given,
                    cover=cover, max_side=400)
                rgb = fidelity_pictures.read_rgb(png, fidelity_check.PAPER)
                rows = numpy.nonzero(fidelity_pictures.ink_of(rgb, fidelity_check.PAPER)
                                     .any(axis=1))[0]
                pixels_per_unit = drawn.height / (drawn.box[3] - drawn.box[1])
                wanted = 2 * share * (drawn.box[3] - drawn.box[1]) * pixels_per_unit
                self.assertAlmostEqual(rows[-1] - rows[0] + 1, wanted, delta=3)

    def test_rays_and_xlines_cross_the_picture_and_stay_out_of_the_extents(self):
        import ezdxf
        with tempfile.TemporaryDirectory() as out:
            document = ezdxf.new(units=4)
            document.modelspace().add_line((0, 0), (100, 50))
            document.modelspace().add_xline((50, 25), (1, 0))
            document.modelspace().add_ray((50, 10), (0, -1))
            document.saveas(Path(out) / "lines.dxf")
            png = Path(out) / "reference.png"
            extents, picture, _ = fidelity_reference.draw_reference(
                Path(out) / "lines.dxf", fidelity_check.PAPER, png,
                cover=(-500.0, -10.0, 110.0, 60.0), max_side=600)
            for value, want in zip(extents, (0, 0, 100, 50)):
                self.assertAlmostEqual(value, want)
            ink = fidelity_pictures.ink_of(fidelity_pictures.read_rgb(png, fidelity_check.PAPER),
                                           fidelity_check.PAPER)
            units = picture.width / (picture.box[2] - picture.box[0])
            xline_row = round((picture.box[3] - 25) * units)
            ray_column = round((50 - picture.box[0]) * units)
            # The xline from edge to edge, the ray from its point down to the bottom edge.
            self.assertTrue(ink[xline_row - 1:xline_row + 2, :3].any())
            self.assertTrue(ink[xline_row - 1:xline_row + 2, -3:].any())
            self.assertTrue(ink[-3:, ray_column - 1:ray_column + 2].any())

    def test_the_program_against_ezdxf_in_a_child_process(self):
        row = fidelity_check.check_drawing(FIXTURES / "red_blue_lines.dxf", BUILD, None, 400)
        for key in fidelity_check.PICTURES:
            with self.subTest(key):
                self.assertEqual(row[key].state, MEASURED, row[key].reason)
                self.assertGreaterEqual(row[key].f1, 0.9)
                self.assertGreaterEqual(row[key].colour_agreement, 0.9)

    def test_a_file_the_reference_cannot_read_is_not_measured_and_says_why(self):
        with tempfile.TemporaryDirectory() as folder:
            unreadable = Path(folder) / "unreadable.dxf"
            unreadable.write_text("0\nSECTION\n2\nENTITIES\n\n")
            row = fidelity_check.check_drawing(unreadable, BUILD, None, 400)
        for key in fidelity_check.PICTURES:
            with self.subTest(key):
                self.assertEqual(row[key].state, NOT_MEASURED)
                self.assertTrue(row[key].reason.startswith("reference failed: DXFStructureError"),
                                row[key].reason)


if __name__ == "__main__":
    BUILD = sys.argv.pop(1)
    result = unittest.main(exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIPPED if result.skipped else 0)
