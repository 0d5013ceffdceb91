"""Runs the folder layering check on the tree and on temporary copies that break the order."""

import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = pathlib.Path(__file__).resolve().parents[2]
CHECKER = REPO / "scripts" / "check_layering.py"
NOT_COPIED = {"tests", "bench", "build", ".git", "node_modules"}


def run_checker(root: pathlib.Path) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(CHECKER), "--root", str(root)],
                          capture_output=True, text=True, timeout=120)


class LayeringCheckTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.copy = pathlib.Path(self.scratch.name) / "tree"
        self.copy.mkdir()
        for entry in REPO.iterdir():
            if entry.name in NOT_COPIED:
                continue
            if entry.is_dir():
                shutil.copytree(entry, self.copy / entry.name, symlinks=True)
            else:
                shutil.copy2(entry, self.copy / entry.name)

    def tearDown(self):
        self.scratch.cleanup()

    def add_file(self, relative: str, text: str):
        path = self.copy / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")

    def test_tree_keeps_the_order(self):
        result = run_checker(REPO)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_include_of_a_higher_folder_names_file_and_include(self):
        self.add_file("core/geometry/upside_down.h",
                      '#pragma once\n\n#include "core/geometry/vec2.h"\n#include "document/document.h"\n')
        result = run_checker(self.copy)
        self.assertEqual(result.returncode, 1)
        self.assertIn('core/geometry/upside_down.h:4: includes "document/document.h"', result.stdout)
        self.assertNotIn("vec2.h", result.stdout)

    def test_sub_folder_row_is_its_own_level(self):
        # The text store sits above dwg/, the rest of kalvdb/ below it.
        self.add_file("kalvdb/storage/reaches_up.cpp", '#include "kalvdb/text_store/text_kalv_db.h"\n')
        self.add_file("kalvdb/text_store/reaches_down.cpp", '#include "dwg/dwg_semantic_store.h"\n')
        result = run_checker(self.copy)
        self.assertEqual(result.returncode, 1)
        self.assertIn("kalvdb/storage/reaches_up.cpp:1:", result.stdout)
        self.assertNotIn("reaches_down", result.stdout)

    def test_folder_missing_from_the_order_is_named(self):
        self.add_file("newfolder/thing.cpp", "int thing() { return 1; }\n")
        result = run_checker(self.copy)
        self.assertEqual(result.returncode, 1)
        self.assertIn("newfolder/: source folder missing from the README's folder order", result.stdout)


if __name__ == "__main__":
    unittest.main()
