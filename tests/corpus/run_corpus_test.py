"""The corpus runner against a stand-in console program (fake_cli.py) that crashes, hangs, grows,
reports a sanitizer error, loses a kind of entity on the way in or out or saves a DXF that reads
back differently, as its drawing asks; and the comparison of two DXF drawings it rests on.

Usage: /usr/bin/python3 run_corpus_test.py   (exits 77 when ezdxf is not installed)
"""

import io
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

try:
    import ezdxf  # noqa: F401  (the runner and the stand-in read and write DXF with it)
except ImportError:
    sys.exit(77)

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.dont_write_bytecode = True  # no cache folder in the source tree
import dxf_contents  # noqa: E402
import run_corpus  # noqa: E402

FAKE_CLI = str(HERE / "fake_cli.py")
SCRIPT = HERE.parent.parent / "scripts" / "corpus_check.sh"


def drawing_text(behaviour):
    """A DXF of one LINE and one CIRCLE that tells the stand-in how to behave."""
    doc = ezdxf.new("R2010")
    doc.modelspace().add_line((0, 0), (1, 0))
    doc.modelspace().add_circle((0, 0), 1)
    text = io.StringIO()
    doc.write(text)
    return f"999\n{behaviour}\n" + text.getvalue()


def make_corpus(folder, drawings):
    (folder / "dwg").mkdir(parents=True, exist_ok=True)
    (folder / "dxf").mkdir(exist_ok=True)
    for name, behaviour in drawings.items():
        (folder / name).write_text(drawing_text(behaviour), encoding="utf-8")


class RunDrawing(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        self.saved = (dict(run_corpus.STEP_SECONDS), run_corpus.PEAK_LIMIT_KIB)
        # Short limits keep the hanging and growing cases fast.
        run_corpus.STEP_SECONDS["import"] = 1.5
        run_corpus.PEAK_LIMIT_KIB = 150 << 10

    def tearDown(self):
        run_corpus.STEP_SECONDS.clear()
        run_corpus.STEP_SECONDS.update(self.saved[0])
        run_corpus.PEAK_LIMIT_KIB = self.saved[1]

    def test_rows_and_failures(self):
        columns = ("import", "warnings", "entities", "ezdxf", "kinds", "dxf_again",
                   "kvbin_again", "dwg_again")
        cases = [
            # behaviour, the row's columns above, the CIRCLE row as source/import/reimport,
            # failure text or None
            ("ok", ("imported", "1", "2", "clean", "same", "same", "same", "same"), "1/1/1", None),
            ("refuse", ("<work>/a.dxf is not a drawing", "0") + ("-",) * 6, "1/-/-", None),
            ("extra", ("imported", "1", "2", "reads 3 entities", "LINE 1/2/2", "same", "same",
                       "same"), "1/1/1", None),
            ("warned", ("imported", "2", "2", "clean", "same", "same", "same", "same"), "1/1/1",
             None),
            # A kind lost on the way in, on the way out, by the native file, by the DWG.
            ("dropkind", ("imported", "1", "1", "clean", "CIRCLE 1/0/0", "same", "same", "same"),
             "1/0/0", None),
            ("loseonsave", ("imported", "1", "2", "clean", "CIRCLE 1/1/0",
                            "model CIRCLE: 1 -> 0", "same", "same"), "1/1/0", None),
            ("kvbindrift", ("imported", "1", "1", "reads 2 entities", "same", "same",
                            "as DXF: model CIRCLE: 1 -> 0", "same"), "1/1/1", None),
            ("dwgdrift", ("imported", "1", "2", "clean", "same", "same", "same",
                          "as DXF: model CIRCLE: 1 -> 0"), "1/1/1", None),
            ("nodwg", ("imported", "1", "2", "clean", "same", "same", "same",
                       "export: the drawing holds an OLE object"), "1/1/1", None),
            ("crash", ("-",) * 8, None, "crash during import: signal SIGSEGV"),
            ("hang", ("-",) * 8, None, "time-out: import took over 1.5 s"),
            ("grow", ("-",) * 8, None, "memory: import peaked at"),
            ("orphan", ("imported", "1", "2", "-", "-", "-", "-", "-"), None,
             "the session left processes running after QUIT"),
            ("sanitizer", ("imported", "1", "2", "clean", "same", "same", "same", "same"), "1/1/1",
             "sanitizer report: ==7==ERROR: AddressSanitizer: heap-use-after-free"),
        ]
        for behaviour, values, circles, failure in cases:
            with self.subTest(behaviour):
                corpus = self.folder / behaviour
                make_corpus(corpus, {"dxf/a.dxf": behaviour})
                scratch = corpus / "scratch"
                scratch.mkdir()
                row, kinds, found, peak = run_corpus.run_drawing(FAKE_CLI, corpus, "dxf/a.dxf",
                                                                 scratch)
                self.assertEqual(tuple(row[column] for column in columns), values)
                circle = kinds.get(("model", "CIRCLE"))
                self.assertEqual(circle and "/".join(circle[stage] for stage in
                                                     ("source", "import", "reimport")), circles)
                if failure is None:
                    self.assertIsNone(found)
                    self.assertEqual(list(scratch.iterdir()), [], "a clean run leaves nothing")
                else:
                    self.assertIn(failure, found)
                    self.assertIn("files kept in", found)
                self.assertGreater(peak, 0)

    def test_a_dwg_is_counted_against_its_twin_dxf(self):
        corpus = self.folder / "twins"
        make_corpus(corpus, {"dxf/a.dxf": "ok", "dxf/b_ascii.dxf": "ok"})
        (corpus / "dwg/a.dwg").write_text("no DXF here", encoding="utf-8")
        (corpus / "dwg/b.dwg").write_text("no DXF here", encoding="utf-8")
        (corpus / "dwg/c.dwg").write_text("no DXF here", encoding="utf-8")
        self.assertEqual([run_corpus.corpus_tables.twin_of(corpus, f"dwg/{name}.dwg")
                          for name in "abc"], ["dxf/a.dxf", "dxf/b_ascii.dxf", None])

    def test_the_readback_has_its_limits_too(self):
        saved = (run_corpus.READBACK, run_corpus.READBACK_SECONDS)
        self.addCleanup(setattr, run_corpus, "READBACK", saved[0])
        self.addCleanup(setattr, run_corpus, "READBACK_SECONDS", saved[1])
        run_corpus.READBACK_SECONDS = 1.5
        cases = [
            ("slow", "import time\ntime.sleep(60)\n", "time-out: ezdxf took over 1.5 s"),
            ("large", "held = b'\\x01' * (300 << 20)\n", "memory: ezdxf peaked at"),
        ]
        for name, program, failure in cases:
            with self.subTest(name):
                corpus = self.folder / name
                make_corpus(corpus, {"dxf/a.dxf": "ok"})
                scratch = corpus / "scratch"
                scratch.mkdir()
                run_corpus.READBACK = corpus / "readback.py"
                run_corpus.READBACK.write_text(program, encoding="utf-8")
                row, _, found, _ = run_corpus.run_drawing(FAKE_CLI, corpus, "dxf/a.dxf", scratch)
                self.assertEqual(row["save_dxf"], "saved")
                self.assertIn(failure, found)


class Expectations(unittest.TestCase):
    """The whole script: rows compared with the expectations file, --update and the skip."""

    def setUp(self):
        self.folder = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        self.corpus = self.folder / "corpus"
        make_corpus(self.corpus, {"dxf/b.dxf": "ok", "dxf/a.dxf": "refuse"})
        self.expected = self.folder / "expected.tsv"
        self.kinds = self.folder / "expected_kinds.tsv"

    def run_corpus(self, *arguments):
        # The folders of failed sessions are kept under TMPDIR: here, inside the test's folder.
        return subprocess.run(
            [sys.executable, str(HERE / "run_corpus.py"), "--cli", FAKE_CLI, "--corpus",
             str(self.corpus), "--expected", str(self.expected), *arguments],
            capture_output=True, text=True, env=dict(os.environ, TMPDIR=str(self.folder)))

    def test_update_writes_sorted_rows_that_a_second_run_matches(self):
        updated = self.run_corpus("--update")
        self.assertEqual(updated.returncode, 0, updated.stdout + updated.stderr)
        self.assertEqual(self.expected.read_text(encoding="utf-8").splitlines(), [
            "drawing\timport\twarnings\tentities\tsave_dxf\tkvbin\tezdxf\tkinds\tdxf_again"
            "\tkvbin_again\tdwg_again",
            "dxf/a.dxf\t<work>/a.dxf is not a drawing\t0" + "\t-" * 8,
            "dxf/b.dxf\timported\t1\t2\tsaved\tsaved, loaded\tclean\tsame\tsame\tsame\tsame",
        ])
        self.assertEqual(self.kinds.read_text(encoding="utf-8").splitlines(), [
            "drawing\tspace\tkind\tsource\timport\treimport",
            "dxf/a.dxf\tmodel\tCIRCLE\t1\t-\t-",
            "dxf/a.dxf\tmodel\tLINE\t1\t-\t-",
            "dxf/a.dxf\tblocks\t(definitions)\t0\t-\t-",
            "dxf/b.dxf\tmodel\tCIRCLE\t1\t1\t1",
            "dxf/b.dxf\tmodel\tLINE\t1\t1\t1",
            "dxf/b.dxf\tblocks\t(definitions)\t0\t0\t0",
        ])
        checked = self.run_corpus()
        self.assertEqual(checked.returncode, 0, checked.stdout)
        self.assertIn("2 drawings, 1 imported, 1 saved as DXF, 1 read back clean by ezdxf, "
                      "1 with the source's kinds, 1 saved again as DXF alike, 1 as KVBIN, 1 as "
                      "DWG;",
                      checked.stdout)

    def test_a_changed_missing_or_surplus_row_fails(self):
        self.run_corpus("--update")
        rows = self.expected.read_text(encoding="utf-8").splitlines()
        kinds = self.kinds.read_text(encoding="utf-8").splitlines()
        cases = [
            ("changed", rows[:2] + [rows[2].replace("\t2\t", "\t7\t")], kinds,
             "DIFFERS dxf/b.dxf: entities: expected '7', found '2'"),
            ("missing", rows[:2], kinds, "DIFFERS dxf/b.dxf: no expected row"),
            ("surplus", rows + [rows[2].replace("b.dxf", "c.dxf")], kinds,
             "DIFFERS dxf/c.dxf: expected row, but the drawing is not in the corpus"),
            ("kind changed", rows, [line.replace("\t1\t1\t1", "\t1\t1\t0") for line in kinds],
             "DIFFERS dxf/b.dxf: model CIRCLE: expected '1/1/0', found '1/1/1'"),
            ("kind missing", rows, [line for line in kinds if "LINE" not in line],
             "DIFFERS dxf/b.dxf: model LINE: expected '-', found '1/1/1'"),
        ]
        for name, lines, kind_lines, message in cases:
            with self.subTest(name):
                self.expected.write_text("\n".join(lines) + "\n", encoding="utf-8")
                self.kinds.write_text("\n".join(kind_lines) + "\n", encoding="utf-8")
                checked = self.run_corpus()
                self.assertEqual(checked.returncode, 1)
                self.assertIn(message, checked.stdout)

    def test_a_drawing_that_loses_more_than_before_fails(self):
        cases = [
            ("warned", ["DIFFERS dxf/b.dxf: warnings: expected '1', found '2'"]),
            ("dropkind", ["DIFFERS dxf/b.dxf: kinds: expected 'same', found 'CIRCLE 1/0/0'",
                          "DIFFERS dxf/b.dxf: model CIRCLE: expected '1/1/1', found '1/0/0'"]),
            ("loseonsave", ["DIFFERS dxf/b.dxf: dxf_again: expected 'same', found 'model "
                            "CIRCLE: 1 -> 0'",
                            "DIFFERS dxf/b.dxf: model CIRCLE: expected '1/1/1', found '1/1/0'"]),
        ]
        self.run_corpus("--update")
        for behaviour, messages in cases:
            with self.subTest(behaviour):
                make_corpus(self.corpus, {"dxf/b.dxf": behaviour})
                checked = self.run_corpus()
                self.assertEqual(checked.returncode, 1)
                for message in messages:
                    self.assertIn(message, checked.stdout)
                self.assertNotIn("dxf/a.dxf", checked.stdout)

    def test_update_of_named_drawings_keeps_the_other_rows(self):
        self.expected.write_text("\t".join(run_corpus.corpus_tables.COLUMNS) + "\n"
                                 "dxf/a.dxf\tkept" + "\t-" * 9 + "\n", encoding="utf-8")
        self.kinds.write_text("drawing\tspace\tkind\tsource\timport\treimport\n"
                              "dxf/a.dxf\tmodel\tLINE\t3\t2\t1\n", encoding="utf-8")
        updated = self.run_corpus("--update", "dxf/b.dxf")
        self.assertEqual(updated.returncode, 0, updated.stdout)
        self.assertEqual(self.expected.read_text(encoding="utf-8").splitlines()[1:], [
            "dxf/a.dxf\tkept" + "\t-" * 9,
            "dxf/b.dxf\timported\t1\t2\tsaved\tsaved, loaded\tclean\tsame\tsame\tsame\tsame",
        ])
        self.assertEqual(self.kinds.read_text(encoding="utf-8").splitlines()[1:3], [
            "dxf/a.dxf\tmodel\tLINE\t3\t2\t1",
            "dxf/b.dxf\tmodel\tCIRCLE\t1\t1\t1",
        ])

    def test_a_hard_failure_fails_even_an_update(self):
        make_corpus(self.corpus, {"dxf/c.dxf": "crash"})
        updated = self.run_corpus("--update")
        self.assertEqual(updated.returncode, 1)
        self.assertIn("FAILED dxf/c.dxf: crash during import: signal SIGSEGV", updated.stdout)

    def test_the_script_skips_without_the_corpus_folder(self):
        missing = self.folder / "no-corpus"
        done = subprocess.run([str(SCRIPT), "--cli", FAKE_CLI], capture_output=True, text=True,
                              env=dict(os.environ, KV_CORPUS_DIR=str(missing)))
        self.assertEqual(done.returncode, 77)
        self.assertIn(f"the corpus folder {missing} does not exist", done.stdout)


class FirstDifference(unittest.TestCase):
    """Two drawings compared as the second-save check compares them."""

    @staticmethod
    def drawing(change=None):
        doc = ezdxf.new("R2010")
        doc.layers.add("WALL", color=3)
        door = doc.blocks.new("DOOR")
        door.add_line((0, 0), (1, 0))
        doc.blocks.new("*U1").add_circle((0, 0), 1)
        model = doc.modelspace()
        model.add_blockref("DOOR", (5, 5))
        model.add_text("Hello", height=2.5)
        hatch = model.add_hatch()
        hatch.set_pattern_fill("ANSI31", scale=2.0, angle=45.0)
        hatch.paths.add_polyline_path([(0, 0), (1, 0), (1, 1)])
        dimension = model.add_linear_dim(base=(0, 3), p1=(0, 0), p2=(4, 0))
        dimension.render()
        if change:
            change(doc, door, hatch, dimension.dimension)
        return dxf_contents.contents(doc)

    def test_names_the_first_difference(self):
        def picture(doc, door, hatch, dimension):
            doc.blocks.get(dimension.dxf.geometry).add_line((0, 0), (9, 9))

        def another_block(doc, door, *_):
            doc.blocks.new("WINDOW").add_line((0, 0), (1, 0))
            doc.modelspace().query("INSERT")[0].dxf.name = "WINDOW"
            doc.blocks.delete_block("DOOR", safe=False)

        def moved_line(doc, door, *_):
            doc.blocks.get("*U1").add_line((0, 0), (1, 1))
            door.delete_entity(door[0])

        cases = [
            ("a second alike drawing", None, None),
            ("a kind in model space", lambda doc, *_: doc.modelspace().add_point((1, 1)),
             "model POINT: 0 -> 1"),
            ("a kind in paper space", lambda doc, *_: doc.layout().add_line((0, 0), (1, 1)),
             "paper LINE: 0 -> 1"),
            ("a definition", lambda doc, *_: doc.blocks.new("WINDOW"),
             "blocks (definitions): 3 -> 4"),
            ("a block's content", lambda doc, door, *_: door.add_circle((0, 0), 1),
             "blocks CIRCLE: 1 -> 2"),
            ("which block", moved_line, "block DOOR LINE: 1 -> 0"),
            ("a block's name", lambda doc, *_: doc.blocks.rename_block("DOOR", "Door"),
             "block DOOR: named Door"),
            ("another block", another_block, "block DOOR: present -> missing"),
            ("a layer's colour", lambda doc, *_: setattr(doc.layers.get("WALL").dxf, "color", 1),
             "layer WALL: colour 3 linetype Continuous flags 0 -> colour 1 linetype Continuous "
             "flags 0"),
            ("a hatch's scale", lambda doc, door, hatch, _: hatch.set_pattern_fill(
                "ANSI31", scale=1.0, angle=45.0),
             "hatch ANSI31 pattern 1.0 45.0: 0 -> 1"),
            ("a text's height", lambda doc, *_: setattr(
                doc.modelspace().query("TEXT")[0].dxf, "height", 3.0),
             "text TEXT Hello 2.5: 1 -> 0"),
            ("a dimension's own picture", picture, None),
        ]
        first = self.drawing()
        for name, change, difference in cases:
            with self.subTest(name):
                self.assertEqual(dxf_contents.first_difference(first, self.drawing(change)),
                                 difference)

if __name__ == "__main__":
    unittest.main()
