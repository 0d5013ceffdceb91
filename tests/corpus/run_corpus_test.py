"""The corpus runner against a stand-in console program (fake_cli.py) that crashes, hangs, grows,
reports a sanitizer error or saves a DXF that reads back differently, as its drawing asks.

Usage: /usr/bin/python3 run_corpus_test.py   (exits 77 when ezdxf is not installed)
"""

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
import run_corpus  # noqa: E402

FAKE_CLI = str(HERE / "fake_cli.py")
SCRIPT = HERE.parent.parent / "scripts" / "corpus_check.sh"


def make_corpus(folder, drawings):
    (folder / "dwg").mkdir(parents=True)
    (folder / "dxf").mkdir()
    for name, behaviour in drawings.items():
        (folder / name).write_text(behaviour + "\n", encoding="utf-8")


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
        cases = [
            # behaviour, import column, entities, ezdxf column, failure text or None
            ("ok", "imported", "1", "clean", None),
            ("refuse", "<work>/a.dxf is not a drawing", "-", "-", None),
            ("extra", "imported", "1", "reads 2 entities", None),
            ("crash", "-", "-", "-", "crash during import: signal SIGSEGV"),
            ("hang", "-", "-", "-", "time-out: import took over 1.5 s"),
            ("grow", "-", "-", "-", "memory: import peaked at"),
            ("orphan", "imported", "1", "-", "the session left processes running after QUIT"),
            ("sanitizer", "imported", "1", "clean",
             "sanitizer report: ==7==ERROR: AddressSanitizer: heap-use-after-free"),
        ]
        for behaviour, imported, entities, readback, failure in cases:
            with self.subTest(behaviour):
                corpus = self.folder / behaviour
                make_corpus(corpus, {"dxf/a.dxf": behaviour})
                scratch = corpus / "scratch"
                scratch.mkdir()
                row, found, peak = run_corpus.run_drawing(FAKE_CLI, corpus, "dxf/a.dxf",
                                                          scratch)
                self.assertEqual((row["import"], row["entities"], row["ezdxf"]),
                                 (imported, entities, readback))
                if failure is None:
                    self.assertIsNone(found)
                    self.assertEqual(list(scratch.iterdir()), [], "a clean run leaves nothing")
                else:
                    self.assertIn(failure, found)
                    self.assertIn("files kept in", found)
                self.assertGreater(peak, 0)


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
                row, found, _ = run_corpus.run_drawing(FAKE_CLI, corpus, "dxf/a.dxf", scratch)
                self.assertEqual(row["save_dxf"], "saved")
                self.assertIn(failure, found)


class Expectations(unittest.TestCase):
    """The whole script: rows compared with the expectations file, --update and the skip."""

    def setUp(self):
        self.folder = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        self.corpus = self.folder / "corpus"
        make_corpus(self.corpus, {"dxf/b.dxf": "ok", "dxf/a.dxf": "refuse"})
        self.expected = self.folder / "expected.tsv"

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
            "drawing\timport\tentities\tsave_dxf\tkvbin\tezdxf",
            "dxf/a.dxf\t<work>/a.dxf is not a drawing\t-\t-\t-\t-",
            "dxf/b.dxf\timported\t1\tsaved\tsaved, loaded\tclean",
        ])
        checked = self.run_corpus()
        self.assertEqual(checked.returncode, 0, checked.stdout)
        self.assertIn("2 drawings, 1 imported, 1 saved as DXF, 1 read back clean", checked.stdout)

    def test_a_changed_missing_or_surplus_row_fails(self):
        self.run_corpus("--update")
        rows = self.expected.read_text(encoding="utf-8").splitlines()
        cases = [
            ("changed", rows[:2] + [rows[2].replace("\t1\t", "\t7\t")],
             "DIFFERS dxf/b.dxf: entities: expected '7', found '1'"),
            ("missing", rows[:2], "DIFFERS dxf/b.dxf: no expected row"),
            ("surplus", rows + ["dxf/c.dxf\timported\t1\tsaved\tsaved, loaded\tclean"],
             "DIFFERS dxf/c.dxf: expected row, but the drawing is not in the corpus"),
        ]
        for name, lines, message in cases:
            with self.subTest(name):
                self.expected.write_text("\n".join(lines) + "\n", encoding="utf-8")
                checked = self.run_corpus()
                self.assertEqual(checked.returncode, 1)
                self.assertIn(message, checked.stdout)

    def test_update_of_named_drawings_keeps_the_other_rows(self):
        self.expected.write_text("drawing\timport\tentities\tsave_dxf\tkvbin\tezdxf\n"
                                 "dxf/a.dxf\tkept\t-\t-\t-\t-\n", encoding="utf-8")
        updated = self.run_corpus("--update", "dxf/b.dxf")
        self.assertEqual(updated.returncode, 0, updated.stdout)
        self.assertEqual(self.expected.read_text(encoding="utf-8").splitlines()[1:], [
            "dxf/a.dxf\tkept\t-\t-\t-\t-",
            "dxf/b.dxf\timported\t1\tsaved\tsaved, loaded\tclean",
        ])

    def test_a_hard_failure_fails_even_an_update(self):
        (self.corpus / "dxf/c.dxf").write_text("crash\n", encoding="utf-8")
        updated = self.run_corpus("--update")
        self.assertEqual(updated.returncode, 1)
        self.assertIn("FAILED dxf/c.dxf: crash during import: signal SIGSEGV", updated.stdout)

    def test_the_script_skips_without_the_corpus_folder(self):
        missing = self.folder / "no-corpus"
        done = subprocess.run([str(SCRIPT), "--cli", FAKE_CLI], capture_output=True, text=True,
                              env=dict(os.environ, KV_CORPUS_DIR=str(missing)))
        self.assertEqual(done.returncode, 77)
        self.assertIn(f"the corpus folder {missing} does not exist", done.stdout)


if __name__ == "__main__":
    unittest.main()
